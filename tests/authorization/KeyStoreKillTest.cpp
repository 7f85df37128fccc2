// Authorizations killed at every point of a run, two runs in a row: a fresh process on the same
// keychain file must still authorize. The server takes the announced storage key when handshake
// step 1 arrives and announces a fresh one at every wake-up; a stale key handed out after a killed
// run must not cost the enrollment either.
#include <gtest/gtest.h>
#include <signal.h>

#include "qor/common/storage/QORSecureStorage.h"
#include "qor/platform/http/URLSession.h"
#include "qor/platform/keychain/Keychain.h"
#include "tests/authorization/AuthorizationTestSupport.h"
#include "tests/support/TestSupport.h"

namespace qortest {
namespace {

using platform::Json;

// Where a child authorization dies, in the order a run passes them.
constexpr const char* kKillPoints[] = {
    "beforeResealing",    // the re-sealing's transaction about to begin
    "afterResealing",     // the re-sealing committed, handshake step 1 not sent
    "handshakeAnswered",  // the server took the next key; its answer not yet handled
    "afterPrepare",       // paused for the decision
    "commitAnswered",     // the server took the commit; its answer not yet handled
    "duringDrop",         // the commit accepted, the earlier pairs' deletion about to begin
    "afterDrop",          // the earlier pairs dropped
};

bool isAction(const qor::QORBaseClientAction& action, int64_t type) { return action.actionType() == type; }

// Child: authorizes on the keychain file, approving at the pause, and dies by SIGKILL at the kill
// point. Arguments: the keychain file, the server's CA, the kill point. 3 when it was never killed.
QORTEST_CHILD(authorizeUntilKilled) {
  auto keychain = platform::Keychain::openFile(args.at(0));
  platform::Keychain::setShared(keychain);
  platform::URLSession::shared()->addTrustAnchorCertificates(args.at(1));
  const std::string at = args.at(2);
  keychain->setFailureHook([at](platform::KeychainOperation operation, const platform::KeychainQuery& query) {
    const bool writesCurrent = operation == platform::KeychainOperation::Save &&
                               query.service == std::string(qor::kQORSecureStorageSensitiveDataEncrypted);
    const bool dropsEarlier = operation == platform::KeychainOperation::Delete &&
                              query.service == std::string(qor::kQORSecureStorageSensitiveDataEncryptedKept);
    if ((at == "beforeResealing" && writesCurrent) || (at == "duringDrop" && dropsEarlier)) raise(SIGKILL);
    return platform::errSecSuccess;
  });
  auto presenter = std::make_shared<RecordingPresenter>();
  presenter->onPause = [at](qor::QORAuthController& controller) {
    if (at == "afterPrepare") raise(SIGKILL);
    controller.commitAuth(platform::SecretBytes::copyOf("YES"));
  };
  auto controller = SpoilableAuthController::create(4711);
  controller->setDelegate(presenter);
  controller->beforeFinished = [at](qor::QORAuthController&, const qor::QORBaseClientAction& action) {
    if (at == "handshakeAnswered" && isAction(action, qor::QORClientActionTypeHandshakeStep1)) raise(SIGKILL);
    if (at == "commitAnswered" && isAction(action, qor::QORClientActionTypeCommitAuth)) raise(SIGKILL);
  };
  controller->afterSave = [at](qor::QORAuthController&, const qor::QORBaseClientAction& action) {
    if (at == "afterResealing" && isAction(action, qor::QORClientActionTypeWakeUp)) raise(SIGKILL);
    if (at == "afterDrop" && isAction(action, qor::QORClientActionTypeCommitAuth)) raise(SIGKILL);
  };
  controller->start();
  platform::MainQueue::shared()->runUntil([&] { return !presenter->statuses.empty(); }, platform::seconds(60));
  return 3;
}

class KeyStoreKillTest : public AuthorizationTest {
 protected:
  // A device enrolled on a fresh keychain file, the server moving as `storageMoves` says.
  void enrollOnFile(const std::string& storageMoves) {
    path_ = useKeychainFile();
    enroll(false, Json::object(), storageMoves);
  }

  // Runs a child authorization on the file that dies at `point`; the app starts again afterwards.
  void killAt(const std::string& point) {
    SCOPED_TRACE(point);
    auto child = spawnTestChild("authorizeUntilKilled", {path_, server_->caPath(), point});
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.wait(), 128 + SIGKILL)
        << "3: the run ended before the kill point; " << ::testing::PrintToString(refusals());
    platform::Keychain::setShared(platform::Keychain::openFile(path_));
    EXPECT_LE(storedKeyStore().earlier.size(), qor::SensitiveDataManager::kMaxEarlierPairs);
  }

  std::string path_;
};

// Each kill point is taken first, then again and then with the point three further on, so that
// every point also follows others.
class KillPointTest : public KeyStoreKillTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(KillPointTest, TwoRunsKilledInARowLeaveADeviceThatAuthorizes) {
  constexpr size_t kPoints = std::size(kKillPoints);
  const std::string first = kKillPoints[GetParam()];
  for (const std::string& second : {first, std::string(kKillPoints[(GetParam() + 3) % kPoints])}) {
    SCOPED_TRACE(first + ", then " + second);
    TearDown();
    SetUp();
    enrollOnFile("handshake");
    killAt(first);
    killAt(second);
    // Twice: the second run shows that the store the first one left opens with the key the server
    // hands out then.
    EXPECT_EQ(authorize(), 1) << ::testing::PrintToString(refusals());
    EXPECT_EQ(authorize(), 1) << ::testing::PrintToString(refusals());
    EXPECT_TRUE(storedKeyStore().earlier.empty()) << "the last run was seen through";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPoint, KillPointTest, ::testing::Range(size_t{0}, std::size(kKillPoints)),
                         [](const ::testing::TestParamInfo<size_t>& point) { return kKillPoints[point.param]; });

// A server that takes the next key at the wake-up already, before the client could seal under it:
// a kill before the re-sealing leaves nothing that opens (64, the store as it was), one after it a
// device that authorizes.
TEST_F(KeyStoreKillTest, AServerThatMovesAtTheWakeUpLosesTheDeviceOnlyBeforeTheResealing) {
  const struct {
    const char* killAt;
    qor::QORStatus next;
  } cases[] = {{"beforeResealing", 64}, {"afterResealing", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.killAt);
    TearDown();
    SetUp();
    enrollOnFile("wakeUp");
    killAt(c.killAt);
    const auto afterKill = storedKeyStore();
    const size_t sent = server_->requests().size();
    EXPECT_EQ(authorize(), c.next) << ::testing::PrintToString(refusals());
    if (c.next == 64) {
      settle();
      EXPECT_EQ(server_->requests().size(), sent + 1) << "nothing after the wake-up";
      EXPECT_EQ(storedKeyStore(), afterKill);
    }
  }
}

// The reference server's default policy takes a wake-up's next storage key only when the session's
// handshake proves the client sealed under it: a host that exits anywhere in the wake-up step loses
// nothing, and the next authorization succeeds.
TEST_F(KeyStoreKillTest, AnExitDuringTheWakeUpStepCostsNothingAgainstTheServersDefault) {
  for (const char* point : {"beforeResealing", "afterResealing"}) {
    SCOPED_TRACE(point);
    TearDown();
    SetUp();
    enrollOnFile("");
    killAt(point);
    EXPECT_EQ(authorize(), 1) << ::testing::PrintToString(refusals());
  }
}

// A run killed after the server took its key leaves the pair that opened at its wake-up; a lagging
// replica that then hands out that older key opens it, but the pair under the server's key stays.
TEST_F(KeyStoreKillTest, AStaleKeyAfterAKilledRunNeverCostsThePairTheServerHolds) {
  enrollOnFile("handshake");
  killAt("handshakeAnswered");
  staleWakeUp(1);
  EXPECT_EQ(authorize(), 0) << "the replica's session is refused at the handshake";
  EXPECT_EQ(refusals().back(), "the session was opened by a lagging replica");
  EXPECT_EQ(storedKeyStore().earlier.size(), 2u) << "the server's pair and the one that opened";
  EXPECT_EQ(authorize(), 1) << ::testing::PrintToString(refusals());
  EXPECT_EQ(authorize(), 1) << ::testing::PrintToString(refusals());
}

}  // namespace
}  // namespace qortest
