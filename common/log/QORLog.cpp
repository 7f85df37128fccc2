/*
 * Holds the process-wide logger behind a mutex and sends each formatted message to it, or to the
 * system log when none is installed. Installing and logging hold the lock only to swap or copy the
 * shared pointer.
 */
#include "qor/common/log/QORLog.h"

#include <mutex>

#include "qor/common/log/QORLogFormat.h"
#include "qor/platform/SystemLog.h"

namespace qor::inline v2 {
namespace {

struct LogState {
  std::mutex mutex;
  std::shared_ptr<QORLogger> logger;
};

LogState& state() {
  // The state is never destroyed, so logging during exit still finds it.
  static auto* s = new LogState;
  return *s;
}

// As the platform's lastPathComponent: trailing slashes do not count; "/" stays "/".
std::string lastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // For example, "a/b/" trims to "a/b" and gives "b".
  if (path == "/") return "/";
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

void QORLog::initWithLogger(std::shared_ptr<QORLogger> logger) {
  std::shared_ptr<QORLogger> previous;
  {
    std::lock_guard lock(state().mutex);
    // previous keeps the old logger alive until after the lock is released.
    previous = std::exchange(state().logger, std::move(logger));
  }
  // The old logger goes outside the lock: its destructor may log.
}

void QORLog::infoWithArguments(const char* file, int32_t line, const char* function, std::string_view format,
                               std::span<const QORLogArgument> arguments) {
  std::string withBreak(format);
  if (withBreak.empty() || withBreak.back() != '\n') withBreak += '\n';
  const std::string message = formatLogMessage(withBreak, arguments);

  std::shared_ptr<QORLogger> logger;
  {
    std::lock_guard lock(state().mutex);
    // The copy keeps the logger alive even if another thread replaces it meanwhile.
    logger = state().logger;
  }
  if (!logger) {
    platform::systemLog(platform::LogLevel::info, message);
    return;
  }
  // A null file or function becomes an empty string.
  logger->info(lastPathComponent(file ? file : ""), line, function ? function : "", message);
}

}  // namespace qor
