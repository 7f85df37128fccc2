#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "qor/platform/Queue.h"
#include "qor/platform/socket/internal/Channel.h"
#include "tests/support/TestSupport.h"

namespace {

// Blocks left on the main queue by one case must not run inside the next.
class ClearMainQueue : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { platform::MainQueue::shared()->clear(); }
};

// A test that reaches the process keychain without installing its own must not write into the
// user's data folder: each test process gets a scratch file, removed at exit.
void useScratchKeychain() {
  if (std::getenv("QOR_KEYCHAIN_PATH")) return;
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("qor-test-keychain-" + std::to_string(getpid()) + ".sqlite")).string();
  setenv("QOR_KEYCHAIN_PATH", path.c_str(), 1);
  std::atexit([] {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix, ec);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (auto exitCode = qortest::runChildEntryIfAsked(argc, argv)) return *exitCode;
  useScratchKeychain();
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new ClearMainQueue);
  const int result = RUN_ALL_TESTS();
  // A connection's I/O thread may still be closing after the last case: the process waits for it,
  // so that its TLS state is freed rather than reported as leaked at exit.
  platform::detail::Channel::waitForAllThreads(std::chrono::seconds(10));
  return result;
}
