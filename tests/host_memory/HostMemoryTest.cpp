// The host program of this folder in its modes, each as a host app's process that must end well:
// the SDK changes none of SQLite's process-wide settings (a host thread using SQLite while the
// keychain opens, a host's own allocator), and writes nothing outside its threads' stacks (64 KiB
// and 128 KiB stacks through enrollments and authorizations over HTTPS and WSS).
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/http/support/RefServer.h"
#include "tests/support/TestSupport.h"

namespace qortest {
namespace {

struct HostCase {
  const char* name;
  std::vector<std::string> mode;  // after "flow": the stack size and the transport
  int runs;                       // processes, each with a keychain of its own
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class HostMemory : public testing::TestWithParam<HostCase> {
 protected:
  static void SetUpTestSuite() { server_ = new RefServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  std::vector<std::string> command(const std::string& keychainPath, int run) const {
    std::vector<std::string> argv{"/usr/bin/env", "QOR_KEYCHAIN_PATH=" + keychainPath, QOR_MEMORY_HOST};
    const auto& mode = GetParam().mode;
    argv.insert(argv.end(), mode.begin(), mode.end());
    // The host's start, 0 to 90 µs after the SDK's: the span in which the SDK opens its keychain.
    if (mode.front() == "sqlite-race") argv.push_back(std::to_string(run % 10 * 10));
    if (mode.front() == "flow") {
      argv.insert(argv.end(), {server_->host(), server_->caPath(), server_->pubVtnBase64(), server_->webSocketURL()});
    }
    return argv;
  }

  static RefServer* server_;
};

RefServer* HostMemory::server_ = nullptr;

TEST_P(HostMemory, HostProcessEndsWell) {
  const auto& c = GetParam();
  if (c.mode.front() == "flow") {
    ASSERT_TRUE(server_->running());
    server_->reset();
  }
  int failures = 0;
  std::string firstFailure;
  for (int run = 0; run < c.runs; ++run) {
    TempDir dir;
    const auto result = runProcess(command((dir.path() / "keychain.sqlite").string(), run));
    if (result.exitCode == 0) continue;
    if (failures++ == 0) {
      firstFailure = "run " + std::to_string(run) + " ended with " + std::to_string(result.exitCode) + "\n" +
                     result.out + result.err;
    }
  }
  EXPECT_EQ(failures, 0) << c.name << ": " << failures << " of " << c.runs << " host processes failed; the first:\n"
                         << firstFailure;
  if (c.mode.front() == "flow" && c.mode.back() == "wss") {
    EXPECT_NE(server_->requests().dump().find(R"("transport":"websocket")"), std::string::npos)
        << c.name << ": no request came over WSS";
  }
}

const HostCase kCases[] = {
    {"HostThreadOpensSqliteWhileTheKeychainOpens", {"sqlite-race"}, 100},
    {"HostAllocatorStaysInPlace", {"own-allocator"}, 1},
    {"Stack64KiBOverHttps", {"flow", "65536", "https"}, 1},
    {"Stack64KiBOverWss", {"flow", "65536", "wss"}, 1},
    {"Stack128KiBOverHttps", {"flow", "131072", "https"}, 1},
    {"Stack128KiBOverWss", {"flow", "131072", "wss"}, 1},
};

INSTANTIATE_TEST_SUITE_P(Modes, HostMemory, testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qortest
