#include "platform/core/log.h"

#include <atomic>
#include <mutex>

namespace sp {
namespace {
std::mutex g_mutex;
LogSink g_sink;
std::atomic<bool> g_enabled{true};
}  // namespace

void Logger::SetSink(LogSink sink) {
  std::lock_guard lock(g_mutex);
  g_sink = std::move(sink);
}

void Logger::SetEnabled(bool enabled) {
  g_enabled = enabled;
}
bool Logger::Enabled() {
  return g_enabled;
}

void Logger::Write(LogLevel level, const std::string& text) {
  if (!g_enabled) return;
  std::lock_guard lock(g_mutex);
  if (g_sink) g_sink(level, text);
}

}  // namespace sp
