#pragma once
// The module's debug and error log. Lines go to the sink of the running engine; the on/off
// switch silences both kinds, as the bridge turns logging off outside development builds.
#include <functional>
#include <string>

namespace sp {

enum class LogLevel { Info, Error };

using LogSink = std::function<void(LogLevel, const std::string&)>;

class Logger {
 public:
  static void SetSink(LogSink sink);
  static void SetEnabled(bool enabled);
  static bool Enabled();
  static void Write(LogLevel level, const std::string& text);
  // Past the on/off switch: for what the host must hear in every build.
  static void WriteAlways(LogLevel level, const std::string& text);
};

inline void Log(const std::string& text) {
  Logger::Write(LogLevel::Info, text);
}
inline void LogError(const std::string& text) {
  Logger::Write(LogLevel::Error, text);
}
// An error line the host hears even where logging is off (outside development builds).
inline void LogHostError(const std::string& text) {
  Logger::WriteAlways(LogLevel::Error, text);
}

}  // namespace sp
