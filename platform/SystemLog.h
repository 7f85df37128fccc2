// The system log: the one place every line of the SDK goes, from every library (a WebSocket close, a
// failed request's cause, a keychain that refused a write, the log facade without a logger). Lines
// say what happened and why; they never carry what a transaction is for (amounts, recipients,
// references, its screens' data), what the user answered, or a secret.
//
// By default each line goes to standard error. A host app routes them to its own logger, with their
// level, or silences them, with setSystemLogSink:
//
//   platform::setSystemLogSink([](platform::LogLevel level, std::string_view line) { ... });
//   platform::setSystemLogSink(platform::silentSystemLogSink());  // nothing is written anywhere
//   platform::setSystemLogSink(nullptr);                          // standard error again
//
// Tests read what is logged with a LogCapture: while at least one is alive, every line also goes to
// every live capture, and nothing goes to standard error. Every call is safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qor/platform/QORPlatformExport.h"

namespace platform::inline qor_v2 {

enum class LogLevel : uint8_t {
  info,     // something the host may want to know: a connection closed, a facade line
  warning,  // a call the SDK refused or ignored, a resource it could not find; the flow goes on
  error,    // a failure that ends a flow or loses what it meant to keep (a keychain write, a request)
};

// "info", "warning" or "error".
QOR_PLATFORM_EXPORT const char* logLevelName(LogLevel level);

// Writes the line (without a trailing line break of its own; one is added for standard error).
QOR_PLATFORM_EXPORT void systemLog(LogLevel level, std::string_view message);
// A failure: most of the system's lines are.
QOR_PLATFORM_EXPORT void systemLog(std::string_view message);

// Receives every line, on the thread that logs it, with no lock of the SDK held. A line that the
// sink itself causes (its thread logs again from inside the sink) is dropped rather than recursing.
using SystemLogSink = std::function<void(LogLevel level, std::string_view message)>;

// Installs the sink, replacing the earlier one; nullptr goes back to standard error. Once it
// returns, the earlier sink is not running on any other thread and is not called again, so what it
// refers to may go (when called from inside a sink, it does not wait for itself).
QOR_PLATFORM_EXPORT void setSystemLogSink(SystemLogSink sink);
// A sink that drops every line.
QOR_PLATFORM_EXPORT SystemLogSink silentSystemLogSink();

class QOR_PLATFORM_EXPORT LogCapture {
 public:
  static constexpr size_t kDefaultLimit = 1000;

  // Keeps the newest `limit` lines (at least one); older ones are dropped and counted.
  explicit LogCapture(size_t limit = kDefaultLimit);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  struct Lines {
    std::vector<std::string> kept;  // in logging order, exactly as given
    size_t dropped = 0;             // lines logged before kept.front() that are no longer kept
  };
  Lines lines() const;
  // The lines kept since this capture was made, in logging order, exactly as given.
  std::vector<std::string> messages() const;

 private:
  friend void systemLog(LogLevel level, std::string_view message);
  const size_t limit_;
  std::deque<std::string> messages_;  // guarded by the log's one mutex
  size_t dropped_ = 0;                // likewise
};

}  // namespace platform
