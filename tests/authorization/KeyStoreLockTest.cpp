// Authorizations of processes that share one keychain file take turns with the key store, from the
// wake-up until the answer of handshake step 1: a run waits for the keychain's lock without
// blocking the main queue, gives up after a bound, and two processes authorizing at once never
// cost the enrollment or the file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "qor/platform/Clock.h"
#include "qor/platform/SystemLog.h"
#include "qor/platform/keychain/Keychain.h"
#include "tests/authorization/AuthorizationTestSupport.h"
#include "tests/support/TestSupport.h"

namespace qortest {
namespace {

using platform::Json;

bool anyLineHas(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST_F(AuthorizationTest, ARunWaitsForTheKeyStoreWithoutBlockingAndGoesOnWhenItIsFree) {
  const std::string path = useKeychainFile();
  enroll(false, Json::object(), "handshake");
  // Another holder of the file's lock: another keychain object contends as another process does.
  auto held = platform::Keychain::openFile(path)->tryLockExclusive();
  ASSERT_TRUE(held);
  struct stat st {};
  ASSERT_EQ(::stat((path + "-lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto controller = SpoilableAuthController::create(4711);
  controller->setDelegate(presenter_);
  controller->start();
  bool queueTurned = false;
  platform::MainQueue::shared()->post([&] { queueTurned = true; });
  settle();
  EXPECT_TRUE(queueTurned) << "the wait blocks nothing";
  EXPECT_TRUE(server_->requests().empty()) << "no wake-up while another holds the key store";
  EXPECT_TRUE(controller->started()) << "a waiting run is running";
  controller->start();
  EXPECT_EQ(presenter_->statuses, std::vector<qor::QORStatus>{60});

  held.reset();
  waitFor([&] { return controller->isPaused(); });
  ASSERT_TRUE(controller->isPaused()) << ::testing::PrintToString(refusals());
  decideAndWait(*controller, [](qor::QORAuthController& c) { c.commitAuth(platform::SecretBytes::copyOf("YES")); });
  EXPECT_EQ(presenter_->statuses, (std::vector<qor::QORStatus>{60, 1}));
  EXPECT_EQ(acceptedTypes(), (std::vector<int64_t>{105, 106, 107, 103, 104}));
}

TEST_F(AuthorizationTest, ARunThatCannotHaveTheKeyStoreEndsWithoutSendingAndSaysWhy) {
  const struct {
    const char* name;
    bool lockFileIsAFolder;  // else another holder keeps the lock past the bound
    qor::QORStatus status;
    const char* logged;
  } cases[] = {
      {"another holder keeps it past the bound", false, 60, "Another run has held the key store for 30 s; status 60"},
      {"the lock file cannot be opened", true, 44, "The key store's lock cannot be taken (status -25291"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const std::string path = useKeychainFile();
    enroll();
    std::unique_ptr<platform::KeychainLock> held;
    if (c.lockFileIsAFolder) {
      ASSERT_EQ(::mkdir((path + "-lock").c_str(), 0700), 0);
    } else {
      held = platform::Keychain::shared()->tryLockExclusive();
      ASSERT_TRUE(held);
    }
    platform::LogCapture log;
    auto controller = SpoilableAuthController::create(4711);
    controller->setDelegate(presenter_);
    {
      // Nothing goes over the network before the lock, so the bound passes in virtual time.
      platform::VirtualTime time;
      controller->start();
      waitFor([&] { return !presenter_->statuses.empty(); }, 60);
    }
    EXPECT_EQ(presenter_->statuses, std::vector<qor::QORStatus>{c.status});
    EXPECT_TRUE(server_->requests().empty());
    EXPECT_FALSE(controller->started());
    EXPECT_TRUE(anyLineHas(log.messages(), c.logged)) << ::testing::PrintToString(log.messages());
    if (c.lockFileIsAFolder) {
      EXPECT_TRUE(anyLineHas(log.messages(), path + "-lock")) << "the keychain names the file";
      continue;
    }
    held.reset();
    EXPECT_EQ(authorize(), 1) << ::testing::PrintToString(refusals());
  }
}

TEST_F(AuthorizationTest, TwoProcessesAuthorizingAtOnceKeepTheEnrollmentAndTheFile) {
  const std::string path = useKeychainFile();
  enroll(false, Json::object(), "handshake");
  constexpr int kRounds = 5;
  int succeeded = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // The wake-ups' answers are held back a little, so that the two runs overlap and one waits for
    // the other's turn with the key store.
    const Json slowWakeUp = {{"type", 105}, {"delay", 0.3}};
    server_->script(Json::array({slowWakeUp, slowWakeUp}));
    auto first = spawnTestChild("authorizeOnce", {path, server_->caPath()});
    auto second = spawnTestChild("authorizeOnce", {path, server_->caPath()});
    for (auto* child : {&first, &second}) {
      std::string status;
      EXPECT_TRUE(child->readLine(status, 120000)) << "the run never reported";
      EXPECT_EQ(child->wait(), 0) << "3: the run never ended";
      succeeded += status == "1";
    }
    // Whatever the two runs made of the server's sessions, the device still authorizes.
    platform::Keychain::setShared(platform::Keychain::openFile(path));
    EXPECT_EQ(authorize(), 1) << ::testing::PrintToString(refusals());
    EXPECT_LE(storedKeyStore().earlier.size(), qor::SensitiveDataManager::kMaxEarlierPairs);
  }
  EXPECT_GT(succeeded, 0) << "no run of the children got through";
  platform::Keychain::setShared(platform::Keychain::inMemory());
  const auto check = runPython(
      "import sqlite3, sys\n"
      "print(sqlite3.connect(sys.argv[1]).execute('PRAGMA integrity_check').fetchone()[0])\n",
      {path});
  EXPECT_EQ(check.out, "ok\n") << check.err;
}

}  // namespace
}  // namespace qortest
