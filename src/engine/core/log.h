#pragma once
// The module's debug and error log. Lines go to the sink of the running engine; the on/off
// switch silences both kinds, as the bridge turns logging off outside development builds.
// Beside it, errors a host can act on: a code and a text, reported in every build.
#include <functional>
#include <string>

namespace sp {

enum class LogLevel { Info, Error };

using LogSink = std::function<void(LogLevel, const std::string&)>;

// The host's list of errors; the numbers are the public headers' SP_ERROR_*.
enum class ErrorCode {
  Network = 1,      // no answer: refused, unreachable, timeout, aborted by the transport
  Tls = 2,          // the secure connection failed: certificate not trusted, handshake
  HttpStatus = 3,   // an answer with a status of 400 or more
  Decode = 4,       // a download or file that does not decode (JSON, picture, sound)
  Storage = 5,      // the data folder cannot be written or read
  BadArgument = 6,  // a host call with a value outside its range
  Gl = 7,           // nothing drawn through OpenGL ES
};

using ErrorSink = std::function<void(ErrorCode, const std::string&)>;

class Logger {
 public:
  static void SetSink(LogSink sink);
  static void SetEnabled(bool enabled);
  static bool Enabled();
  static void Write(LogLevel level, const std::string& text);
  // Past the on/off switch: for what the host must hear in every build.
  static void WriteAlways(LogLevel level, const std::string& text);

  // Errors reach their sink whether logging is on or off; a report made while the sink runs on
  // the same thread is dropped.
  static void SetErrorSink(ErrorSink sink);
  static void Report(ErrorCode code, const std::string& text);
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

// Beside the log line that tells the developer, the error the host can act on.
inline void ReportError(ErrorCode code, const std::string& text) {
  Logger::Report(code, text);
}

}  // namespace sp
