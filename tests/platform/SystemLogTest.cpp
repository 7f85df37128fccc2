/*
 * Tests the process-wide log that systemLog writes to. Every LogCapture alive at the time of a
 * call receives the message, and so does a sink installed with setSystemLogSink. With no sink set,
 * each message becomes one line on standard error. Captures and the sink are global state, so a
 * test that installs a sink puts nullptr back before its captured locals die. StandardErrorToFile
 * points descriptor 2 at a temporary file so that what reached standard error can be read back as
 * text.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "qor/platform/SystemLog.h"
#include "tests/support/TestSupport.h"

using platform::LogCapture;
using platform::LogLevel;
using platform::setSystemLogSink;
using platform::silentSystemLogSink;
using platform::systemLog;

namespace {

TEST(SystemLog, CaptureCollectsMessagesFromManyThreadsInTheirOrder) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 200;
  // The limit equals the total logged here (8 × 200 = 1600), so no message is dropped and the size
  // check below can demand every one.
  LogCapture capture(kThreads * kPerThread);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i) systemLog(std::to_string(t) + ":" + std::to_string(i));
    });
  }
  for (auto& thread : threads) thread.join();

  const auto messages = capture.messages();
  ASSERT_EQ(messages.size(), size_t(kThreads * kPerThread));
  // next[t] is the index the next message from thread t must carry. Messages from different
  // threads may interleave freely, but each thread's own messages must keep the order they were
  // logged in.
  std::vector<int> next(kThreads, 0);
  for (const auto& message : messages) {
    // The thread number is the text before ':'. For example, "3:17" gives t = 3 and must be
    // followed by next[3] == 17.
    const int t = std::stoi(message.substr(0, message.find(':')));
    EXPECT_EQ(message, std::to_string(t) + ":" + std::to_string(next[t])) << "out of order";
    ++next[t];
  }
}

TEST(SystemLog, EveryLiveCaptureSeesWhatIsLoggedWhileItLives) {
  LogCapture outer;
  systemLog("first");
  {
    LogCapture inner;
    // A capture keeps a trailing newline exactly as logged.
    systemLog("second\n");
    EXPECT_EQ(inner.messages(), (std::vector<std::string>{"second\n"}));
  }
  // An empty message is still recorded as an entry of its own.
  systemLog("");
  EXPECT_EQ(outer.messages(), (std::vector<std::string>{"first", "second\n", ""}));
}

// Standard error goes to a file while the object lives; text() is what was written to it.
class StandardErrorToFile {
 public:
  // Flushing stderr first sends anything already buffered to the real stream rather than into the
  // file. Descriptor 2 is swapped only if both the saved copy and the file opened. The file's own
  // descriptor can be closed afterwards because descriptor 2 now refers to the file.
  StandardErrorToFile() {
    fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int file = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved_ >= 0 && file >= 0) dup2(file, STDERR_FILENO);
    if (file >= 0) close(file);
  }
  ~StandardErrorToFile() { restore(); }
  // Restoring first flushes buffered output into the file before it is read. A later call to
  // restore, including the one in the destructor, then does nothing.
  std::string text() {
    restore();
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  void restore() {
    // saved_ of -1 means there is nothing to restore, which makes a second call harmless.
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    // std::exchange closes the saved descriptor and marks saved_ as -1 in one step.
    close(std::exchange(saved_, -1));
  }
  qortest::TempDir dir_;
  // The initializer uses dir_, which works because dir_ is declared above and is therefore
  // constructed first.
  std::filesystem::path path_ = dir_.path() / "stderr";
  int saved_ = -1;
};

TEST(SystemLog, WritesOneLineToStandardErrorWithoutACapture) {
  StandardErrorToFile err;
  systemLog("close 1000 bye");
  systemLog("already ended\n");
  systemLog("");
  // A message that already ends in a newline gets none added, and an empty message becomes a bare
  // newline.
  EXPECT_EQ(err.text(), "close 1000 bye\nalready ended\n\n");
}

TEST(SystemLog, ACaptureKeepsTheNewestLinesWithinItsLimitAndCountsTheRest) {
  struct Case {
    size_t limit;
    int logged;
    std::vector<std::string> kept;
    size_t dropped;
  };
  // Each case gives the limit, how many lines are logged, the lines expected to be kept and the
  // dropped count. For example, with limit 3, logging 0 through 4 keeps "2", "3" and "4" and drops
  // 2.
  const Case cases[] = {
      {3, 2, {"0", "1"}, 0},
      {3, 3, {"0", "1", "2"}, 0},
      {3, 5, {"2", "3", "4"}, 2},
      {0, 2, {"1"}, 1},  // a capture keeps at least the last line
  };
  for (const auto& c : cases) {
    LogCapture capture(c.limit);
    for (int i = 0; i < c.logged; ++i) systemLog(std::to_string(i));
    const auto lines = capture.lines();
    EXPECT_EQ(lines.kept, c.kept) << "limit " << c.limit << ", logged " << c.logged;
    EXPECT_EQ(lines.dropped, c.dropped) << "limit " << c.limit << ", logged " << c.logged;
  }
}

TEST(SystemLog, ASinkTakesEveryLineWithItsLevelInsteadOfStandardError) {
  std::vector<std::pair<LogLevel, std::string>> received;
  StandardErrorToFile err;
  // The sink holds received by reference, which is why the default is restored further down before
  // received goes out of scope.
  setSystemLogSink([&](LogLevel level, std::string_view line) { received.emplace_back(level, line); });
  systemLog(LogLevel::info, "closed");
  systemLog(LogLevel::warning, "ignored");
  // A call without a level reaches the sink as LogLevel::error.
  systemLog("failed");
  // The silent sink swallows the next line, so it shows up neither in received nor on standard
  // error.
  setSystemLogSink(silentSystemLogSink());
  systemLog(LogLevel::error, "silenced");
  setSystemLogSink(nullptr);
  systemLog(LogLevel::info, "standard error again");
  EXPECT_EQ(err.text(), "standard error again\n");
  const std::vector<std::pair<LogLevel, std::string>> expected{
      {LogLevel::info, "closed"}, {LogLevel::warning, "ignored"}, {LogLevel::error, "failed"}};
  EXPECT_EQ(received, expected);
}

// A host replaces its sink and destroys what the old one wrote to: no line may reach the old one
// after the replacement has returned, while other threads go on logging.
TEST(SystemLog, AReplacedSinkIsNotRunningOnceTheReplacementReturns) {
  std::atomic<bool> replaced{false}, stop{false};
  std::atomic<int> lateCalls{0}, oldCalls{0};
  // replaced is set only after setSystemLogSink has returned. A call that finds it true at entry,
  // or still true after its sleep, is therefore the old sink running past the replacement. The
  // sleep widens the window in which such a call could overlap.
  setSystemLogSink([&](LogLevel, std::string_view) {
    if (replaced) ++lateCalls;
    ++oldCalls;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (replaced) ++lateCalls;  // still running after the replacement returned
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      while (!stop) systemLog(LogLevel::info, "busy");
    });
  }
  while (oldCalls < 20) std::this_thread::yield();
  // Four threads are logging through the old sink at this moment, and at least 20 calls have
  // already gone through it.
  setSystemLogSink(silentSystemLogSink());
  replaced = true;
  // The 20 ms lets any call still running in the old sink reach its second check before the
  // threads stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop = true;
  for (auto& thread : threads) thread.join();
  // The default is restored before the locals the old lambda referenced are destroyed.
  setSystemLogSink(nullptr);
  EXPECT_EQ(lateCalls, 0);
}

TEST(SystemLog, ALineASinkCausesDoesNotReachItAgainAndASinkMayReplaceItself) {
  LogCapture capture;
  int calls = 0;
  // The sink logs from inside itself and then removes itself. calls staying at 1 shows that the
  // nested line did not re-enter the sink and that "after" went elsewhere.
  setSystemLogSink([&](LogLevel, std::string_view) {
    ++calls;
    systemLog("from inside the sink");
    setSystemLogSink(nullptr);
  });
  systemLog("outer");
  systemLog("after");
  EXPECT_EQ(calls, 1);
  // The capture still receives the nested line, between the two outer ones.
  EXPECT_EQ(capture.messages(), (std::vector<std::string>{"outer", "from inside the sink", "after"}));
}

}  // namespace
