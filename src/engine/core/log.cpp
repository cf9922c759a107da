#include "engine/core/log.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace sp {
namespace {
std::mutex g_mutex;
LogSink g_sink;
std::atomic<bool> g_enabled{true};

// A sink that logs (or makes a call that logs) would deadlock on g_mutex or recurse without end.
// Its lines wait until it returns and are delivered then, one level deep: lines made while those
// are delivered are dropped.
thread_local bool t_inSink = false;
thread_local bool t_flushing = false;
thread_local std::vector<std::pair<LogLevel, std::string>> t_pending;

void Deliver(LogLevel level, const std::string& text) {
  if (t_inSink) {
    if (!t_flushing) t_pending.emplace_back(level, text);
    return;
  }
  std::lock_guard lock(g_mutex);
  if (!g_sink) return;
  struct InSink {
    InSink() { t_inSink = true; }
    ~InSink() {
      t_inSink = t_flushing = false;
      t_pending.clear();
    }
  } inSink;
  g_sink(level, text);
  t_flushing = true;
  std::vector<std::pair<LogLevel, std::string>> pending;
  pending.swap(t_pending);
  for (auto& [l, t] : pending) g_sink(l, t);
}
}  // namespace

void Logger::SetSink(LogSink sink) {
  std::lock_guard lock(g_mutex);
  g_sink = std::move(sink);
}

namespace {
std::mutex g_errorMutex;
ErrorSink g_errorSink;
thread_local bool t_inErrorSink = false;
}  // namespace

void Logger::SetErrorSink(ErrorSink sink) {
  std::lock_guard lock(g_errorMutex);
  g_errorSink = std::move(sink);
}

void Logger::Report(ErrorCode code, const std::string& text) {
  if (t_inErrorSink) return;
  std::lock_guard lock(g_errorMutex);
  if (!g_errorSink) return;
  t_inErrorSink = true;
  struct Leave {
    ~Leave() { t_inErrorSink = false; }
  } leave;
  g_errorSink(code, text);
}

void Logger::SetEnabled(bool enabled) {
  g_enabled = enabled;
}
bool Logger::Enabled() {
  return g_enabled;
}

void Logger::Write(LogLevel level, const std::string& text) {
  if (!g_enabled) return;
  Deliver(level, text);
}

void Logger::WriteAlways(LogLevel level, const std::string& text) {
  Deliver(level, text);
}

}  // namespace sp
