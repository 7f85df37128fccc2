/*
 * Tests the logging front end and its message formatter. While a logger is installed, QORLog::info
 * hands that logger the last path component, the line, the function and a message ending in one
 * line break, and nothing reaches the system log. With no logger, messages go to the system log,
 * which platform::LogCapture records. The logger is global state, so each test's teardown clears
 * it. The remaining cases drive formatLogMessage through placeholders, mismatched argument types
 * and malformed formats.
 */
#include <gtest/gtest.h>

#include <limits>

#include "qor/common/log/QORLog.h"
#include "qor/common/log/QORLogFormat.h"
#include "qor/platform/SystemLog.h"

using qor::QORLog;
using qor::QORLogArgument;

namespace {

// One captured logger call; the defaulted == lets EXPECT_EQ compare whole records.
struct Line {
  std::string file;
  int32_t line;
  std::string function;
  std::string message;
  bool operator==(const Line&) const = default;
};

// Keeps every call in arrival order, so tests can count how many messages reached the logger.
class CollectingLogger : public qor::QORLogger {
 public:
  void info(const std::string& file, int32_t line, const std::string& function, const std::string& message) override {
    lines.push_back(Line{file, line, function, message});
  }
  std::vector<Line> lines;
};

class Log : public testing::Test {
 protected:
  // Clearing the static logger stops it from leaking into the next test and diverting that test's
  // system-log output.
  void TearDown() override { QORLog::initWithLogger(nullptr); }
};

TEST_F(Log, TheLoggerGetsTheFilesLastComponentTheLineTheFunctionAndOneLineBreak) {
  auto logger = std::make_shared<CollectingLogger>();
  QORLog::initWithLogger(logger);
  struct Case {
    const char* file;
    const char* format;
    Line expected;
  };
  // A trailing slash is dropped ("/src/dir/" gives "dir") and "/" stays "/". A null file becomes
  // "". A break is added only when the message lacks one, so "done\n" and "two\n\n" pass
  // unchanged.
  const Case cases[] = {
      {"/src/sdk/QORModule.m", "started", {"QORModule.m", 7, "fn", "started\n"}},
      {"QORModule.m", "done\n", {"QORModule.m", 7, "fn", "done\n"}},
      {"/src/dir/", "x", {"dir", 7, "fn", "x\n"}},
      {"/", "x", {"/", 7, "fn", "x\n"}},
      {"", "", {"", 7, "fn", "\n"}},
      {nullptr, "two\n\n", {"", 7, "fn", "two\n\n"}},
  };
  for (const auto& c : cases) {
    logger->lines.clear();
    // A fresh capture for each case proves that each call alone kept the system log empty.
    platform::LogCapture system;
    QORLog::info(c.file, 7, "fn", c.format);
    ASSERT_EQ(logger->lines.size(), 1u) << c.format;
    EXPECT_EQ(logger->lines[0], c.expected) << (c.file ? c.file : "null");
    EXPECT_TRUE(system.messages().empty()) << "a logger takes the place of the system log";
  }
  logger->lines.clear();
  // The macro fills in the call site; under gtest the test body runs inside TestBody.
  QOR_LOG("%@ paid %d", "Ann", 5);
  ASSERT_EQ(logger->lines.size(), 1u);
  EXPECT_EQ(logger->lines[0].file, "LogTest.cpp");
  EXPECT_GT(logger->lines[0].line, 0);
  EXPECT_EQ(logger->lines[0].function, "TestBody");
  EXPECT_EQ(logger->lines[0].message, "Ann paid 5\n");
}

TEST_F(Log, WithoutALoggerTheMessageGoesToTheSystemLog) {
  platform::LogCapture system;
  QORLog::info("/a/b.m", 1, "f", "before %@", "any");
  auto logger = std::make_shared<CollectingLogger>();
  QORLog::initWithLogger(logger);
  QORLog::info("/a/b.m", 2, "f", "during");
  // Removing the logger sends output back to the system log, so "during" appears only in the
  // logger.
  QORLog::initWithLogger(nullptr);
  QORLog::info("/a/b.m", 3, "f", "after");
  EXPECT_EQ(system.messages(), (std::vector<std::string>{"before any\n", "after\n"}));
  EXPECT_EQ(logger->lines.size(), 1u);
}

// Wraps a braced argument list as a span for formatLogMessage.
std::string format(std::string_view f, std::initializer_list<QORLogArgument> args) {
  return qor::formatLogMessage(f, std::span<const QORLogArgument>(args.begin(), args.size()));
}

TEST(LogFormat, PlaceholdersTakeTypedArgumentsAndNeverMisreadThem) {
  struct Case {
    const char* format;
    std::vector<QORLogArgument> args;
    const char* expected;
  };
  const std::optional<std::string> none;
  // Mismatches are converted, not misread: %d truncates 2.9 to 2 and clamps 1e300 to the int64
  // maximum, and %u prints -1 as its 64-bit unsigned value. Missing arguments leave placeholders
  // literal, extra ones are ignored, and unknown conversions are echoed. Invalid UTF-8 and a lone
  // surrogate become U+FFFD.
  const Case cases[] = {
      {"%@ %@ %@ %@", {"text", int64_t(-42), uint64_t(18446744073709551615u), 0.1}, "text -42 18446744073709551615 0.1"},
      {"%@ %@ %@", {true, nullptr, none}, "1 (null) (null)"},
      {"%@", {platform::Json{{"a", 1}}}, "{\"a\":1}"},
      {"%@", {std::optional<int>(3)}, "3"},
      {"%d|%5d|%-5d|%05d|%+d", {7, 7, 7, 7, 7}, "7|    7|7    |00007|+7"},
      {"%ld %lld %zu %qd %hhd", {1, 2, 3u, 4, 300}, "1 2 3 4 300"},
      {"%x %X %#o %u", {255, 255, 8, -1}, "ff FF 010 18446744073709551615"},
      {"%.2f %e %g %5.1f", {3.14159, 1500.0, 0.0001, 2}, "3.14 1.500000e+03 0.0001   2.0"},
      {"%d", {2.9}, "2"},
      {"%d", {1e300}, "9223372036854775807"},
      {"%d and %f", {"text", "more"}, "text and more"},
      {"%s|%.2s|%4s|%-4s|", {"abc", "abc", "ab", "ab"}, "abc|ab|  ab|ab  |"},
      {"%c%c%C", {72, 0x1F600, 0xD800}, "H\xF0\x9F\x98\x80\xEF\xBF\xBD"},
      {"%*d|%-*d|%.*f", {4, 1, 3, 2, 1, 2.25}, "   1|2  |2.2"},
      {"%*d", {-3, 1}, "1  "},
      {"100%% sure %n!", {5}, "100% sure !"},
      {"%d %d %@", {1}, "1 %d %@"},
      {"%d", {1, 2, 3}, "1"},
      {"%k %y", {1}, "%k %y"},
      {"ends with %", {}, "ends with %"},
      {"ends with %l", {1}, "ends with %l"},
      {"%99999999999d", {1}, nullptr},  // width stops at 1024
      {"%@", {"bad \xFF utf8"}, "bad \xEF\xBF\xBD utf8"},
      {"no placeholders", {1, 2}, "no placeholders"},
  };
  for (const auto& c : cases) {
    const auto out = qor::formatLogMessage(c.format, c.args);
    // A null expectation marks the oversized-width case: the width is capped at 1024, giving 1023
    // spaces and "1".
    if (c.expected) {
      EXPECT_EQ(out, c.expected) << c.format;
    } else {
      EXPECT_EQ(out, std::string(1023, ' ') + "1") << c.format;
    }
  }
  EXPECT_EQ(format("%@", {std::numeric_limits<double>::infinity()}), "inf");
}

}  // namespace
