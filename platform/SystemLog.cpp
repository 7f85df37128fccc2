#include "qor/platform/SystemLog.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace platform::inline qor_v2 {
namespace {

struct InstalledSink {
  explicit InstalledSink(SystemLogSink f) : sink(std::move(f)) {}
  const SystemLogSink sink;
  int calls = 0;  // running now, on any thread; guarded by the log's mutex
};

struct LogState {
  std::mutex mutex;
  std::condition_variable sinkIdle;
  std::vector<LogCapture*> captures;
  std::shared_ptr<InstalledSink> sink;
};

// Made on first use and never destroyed, so logging during exit stays safe.
LogState& state() {
  static auto* s = new LogState;
  return *s;
}

// How deep this thread is inside sink calls: a line logged from a sink must not reach it again.
thread_local int sinkDepth = 0;

void writeToStandardError(std::string_view message) {
  std::string line(message);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

const char* logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::info: return "info";
    case LogLevel::warning: return "warning";
    case LogLevel::error: return "error";
  }
  return "error";
}

void systemLog(std::string_view message) { systemLog(LogLevel::error, message); }

void systemLog(LogLevel level, std::string_view message) {
  auto& s = state();
  std::shared_ptr<InstalledSink> sink;
  bool toStandardError = false;
  {
    std::lock_guard lock(s.mutex);
    for (auto* capture : s.captures) {
      if (capture->messages_.size() == capture->limit_) {
        capture->messages_.pop_front();
        ++capture->dropped_;
      }
      capture->messages_.emplace_back(message);
    }
    if (sinkDepth == 0) {
      sink = s.sink;
      if (sink) ++sink->calls;
      toStandardError = !sink && s.captures.empty();
    }
  }
  if (toStandardError) writeToStandardError(message);
  if (!sink) return;
  ++sinkDepth;
  try {
    sink->sink(level, message);
  } catch (...) {
    // A host's sink that throws loses its line; the SDK's caller goes on.
  }
  --sinkDepth;
  std::lock_guard lock(s.mutex);
  if (--sink->calls == 0) s.sinkIdle.notify_all();
}

void setSystemLogSink(SystemLogSink sink) {
  auto& s = state();
  auto next = sink ? std::make_shared<InstalledSink>(std::move(sink)) : nullptr;
  std::shared_ptr<InstalledSink> previous;
  {
    std::unique_lock lock(s.mutex);
    previous = std::exchange(s.sink, std::move(next));
    if (previous && sinkDepth == 0) s.sinkIdle.wait(lock, [&] { return previous->calls == 0; });
  }
  // The earlier sink goes outside the lock: what it holds may log as it is destroyed.
}

SystemLogSink silentSystemLogSink() {
  return [](LogLevel, std::string_view) {};
}

LogCapture::LogCapture(size_t limit) : limit_(std::max<size_t>(limit, 1)) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.captures.push_back(this);
}

LogCapture::~LogCapture() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

LogCapture::Lines LogCapture::lines() const {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return {std::vector<std::string>(messages_.begin(), messages_.end()), dropped_};
}

std::vector<std::string> LogCapture::messages() const { return lines().kept; }

}  // namespace platform
