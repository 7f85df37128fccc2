// Enrollments killed at each step, or whose answer is lost, a first one and one over an enrollment,
// against a server that keeps the previous enrollment until the new one is used and one that
// replaces it at the commit: a fresh process on the same keychain file then says it is enrolled
// exactly when an authorization succeeds, and a new enrollment recovers a device that is not.
#include <gtest/gtest.h>
#include <signal.h>

#include "qor/common/storage/QORCommonData.h"
#include "qor/platform/http/URLSession.h"
#include "qor/platform/keychain/Keychain.h"
#include "qor/sdk/enrollment/QOREnrollmentController.h"
#include "tests/authorization/AuthorizationTestSupport.h"
#include "tests/support/TestSupport.h"

namespace qortest {
namespace {

using platform::Json;

// The enrollment controller, killed by SIGKILL at one point of its run.
class KilledEnrollmentController : public qor::QOREnrollmentController {
 public:
  static std::shared_ptr<KilledEnrollmentController> create(std::string at) {
    return std::shared_ptr<KilledEnrollmentController>(new KilledEnrollmentController(std::move(at)));
  }

  void setupData() override {
    QOREnrollmentController::setupData();
    if (at_ == "idsMade") raise(SIGKILL);
  }
  void clientActionFinishedWithStatus(const std::shared_ptr<qor::QORBaseClientAction>& action,
                                      qor::QORStatus status) override {
    // The server has taken the commit; its answer is not handled yet.
    if (at_ == "commitAnswered" && action == commitEnrollment()) raise(SIGKILL);
    QOREnrollmentController::clientActionFinishedWithStatus(action, status);
  }
  void saveActionResponse(const std::shared_ptr<qor::QORBaseClientAction>& action) override {
    QOREnrollmentController::saveActionResponse(action);
    if ((at_ == "afterPrepare" && action == prepareEnrollment()) ||
        (at_ == "afterSwitch" && action == commitEnrollment())) {
      raise(SIGKILL);
    }
  }

 private:
  explicit KilledEnrollmentController(std::string at) : at_(std::move(at)) {}
  std::string at_;
};

// Child: enrolls on the keychain file and dies at the kill point. Arguments: the keychain file, the
// server's CA, the kill point. 3 when it was never killed.
QORTEST_CHILD(enrollUntilKilled) {
  platform::Keychain::setShared(platform::Keychain::openFile(args.at(0)));
  platform::URLSession::shared()->addTrustAnchorCertificates(args.at(1));
  auto recorder = std::make_shared<RecordingDelegate>();
  auto controller = KilledEnrollmentController::create(args.at(2));
  controller->setDelegate(recorder);
  controller->start();
  platform::MainQueue::shared()->runUntil([&] { return !recorder->statuses.empty(); }, platform::seconds(60));
  return 3;
}

class EnrollmentOutcomeTest : public AuthorizationTest {
 protected:
  // A device with a keychain file and a push token, enrolled first when asked, at a server of the
  // policy; the enrollment identifier it then holds.
  std::optional<std::string> freshDevice(const char* policy, bool enrolled) {
    TearDown();
    SetUp();
    path_ = useKeychainFile();
    EXPECT_EQ(server_->command({{"cmd", "policy"}, {"kind", policy}}).value("ok", false), true);
    qor::QOREnrollmentController::updateDeviceToken(std::string("push-token-1"));
    if (enrolled) {
      EXPECT_EQ(enrollHere(), 1) << ::testing::PrintToString(refusals());
    }
    return qor::QORCommonData::enrollmentId();
  }

  qor::QORStatus enrollHere() {
    auto recorder = std::make_shared<RecordingDelegate>();
    auto controller = qor::QOREnrollmentController::create();
    controller->setDelegate(recorder);
    controller->start();
    waitFor([&] { return !recorder->statuses.empty(); }, 60);
    return recorder->statuses.empty() ? -1 : recorder->statuses.front();
  }

  // isEnrolled and an authorization agree; a device that is not enrolled enrolls and authorizes.
  void expectEnrolledExactlyWhenItAuthorizes(bool enrolled) {
    EXPECT_EQ(qor::QOREnrollmentController::isEnrolled(), enrolled);
    EXPECT_EQ(authorize(), enrolled ? 1 : 52) << ::testing::PrintToString(refusals());
    if (!enrolled) {
      EXPECT_EQ(enrollHere(), 1) << ::testing::PrintToString(refusals());
      EXPECT_EQ(authorize(), 1) << ::testing::PrintToString(refusals());
    }
  }

  std::string path_;
};

constexpr const char* kPolicies[] = {"keep", "replace"};

TEST_F(EnrollmentOutcomeTest, AnEnrollmentKilledAtAnyStepLeavesADeviceEnrolledOnlyWhenItAuthorizes) {
  const struct {
    const char* killAt;
    bool firstEnrolled;  // a first enrollment, killed there, has enrolled the device
    bool reEnrolled;     // a re-enrollment, killed there, leaves the device enrolled
  } points[] = {{"idsMade", false, true},
                {"afterPrepare", false, true},
                // The server took the commit and may have replaced the previous enrollment.
                {"commitAnswered", false, false},
                {"afterSwitch", true, true}};
  for (const char* policy : kPolicies) {
    for (bool reEnrollment : {false, true}) {
      for (const auto& point : points) {
        SCOPED_TRACE(std::string(policy) + (reEnrollment ? ": re-enrollment killed at " : ": first enrollment killed at ") +
                     point.killAt);
        const auto enrollmentBefore = freshDevice(policy, reEnrollment);

        auto child = spawnTestChild("enrollUntilKilled", {path_, server_->caPath(), point.killAt});
        ASSERT_TRUE(child.started());
        ASSERT_EQ(child.wait(), 128 + SIGKILL) << "3: the run ended before the kill point";

        // The app starts again on the same file.
        platform::Keychain::setShared(platform::Keychain::openFile(path_));
        const bool switched = std::string(point.killAt) == "afterSwitch";
        EXPECT_EQ(qor::QORCommonData::enrollmentId() != enrollmentBefore, switched);
        expectEnrolledExactlyWhenItAuthorizes(reEnrollment ? point.reEnrolled : point.firstEnrolled);
      }
    }
  }
}

// A lost answer leaves the client where a kill does: before the commit the previous enrollment
// serves; once the commit went out the device cannot know which one the server holds. Each fault
// is scripted twice: the client sends a request again once when a reused connection closes.
TEST_F(EnrollmentOutcomeTest, AnAnswerLostAtEitherStepLeavesADeviceEnrolledOnlyWhenItAuthorizes) {
  const struct {
    const char* name;
    Json script;
    bool reEnrolled;
  } cases[] = {
      {"the prepare's answer", {{"type", 101}, {"lost", true}}, true},
      {"the commit's answer", {{"type", 102}, {"lost", true}}, false},
      {"the commit, never answered", {{"type", 102}, {"drop", true}}, false},
  };
  for (const char* policy : kPolicies) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(policy) + ": " + c.name);
      const auto enrollmentBefore = freshDevice(policy, true);
      server_->script(Json::array({c.script, c.script}));
      EXPECT_NE(enrollHere(), 1);
      server_->command({{"cmd", "script"}, {"answers", Json::array()}, {"replace", true}});
      EXPECT_EQ(qor::QORCommonData::enrollmentId(), enrollmentBefore);
      expectEnrolledExactlyWhenItAuthorizes(c.reEnrolled);
    }
  }
}

// A re-enrollment fails while an authorization, in this process or another one on the same file,
// re-seals the key store and gets its handshake taken by the server. The failed run writes nothing
// back: the re-sealing stays, and the device authorizes (a prepare that failed) or, once its commit
// went out, reports itself not enrolled and recovers by enrolling.
TEST_F(EnrollmentOutcomeTest, AnEnrollmentFailingWhileAnAuthorizationReSealsLeavesTheReSealingInPlace) {
  const Json refused = {{"httpStatus", 500}, {"json", {{"error", {{"code", 5}}}}}};
  // The prepare's answer comes late, so that the authorization runs to its end in between.
  Json latePrepare = {{"type", 101}, {"delay", 4}};
  Json lateRefusedPrepare = latePrepare;
  lateRefusedPrepare.update(refused);
  Json refusedCommit = {{"type", 102}};
  refusedCommit.update(refused);
  const struct {
    const char* name;
    Json script;
    bool stillEnrolled;
  } cases[] = {
      {"a late prepare refused", Json::array({lateRefusedPrepare}), true},
      {"a late prepare, then a refused commit", Json::array({latePrepare, refusedCommit}), false},
  };
  for (bool otherProcess : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (otherProcess ? ", the authorization in another process" : ""));
      freshDevice("keep", true);
      const auto before = storedKeyStore();
      server_->script(c.script);
      auto recorder = std::make_shared<RecordingDelegate>();
      auto enrollment = qor::QOREnrollmentController::create();
      enrollment->setDelegate(recorder);
      enrollment->start();
      if (otherProcess) {
        auto child = spawnTestChild("authorizeOnce", {path_, server_->caPath()});
        std::string status;
        EXPECT_TRUE(child.readLine(status, 60000));
        EXPECT_EQ(child.wait(), 0);
        EXPECT_EQ(status, "1") << ::testing::PrintToString(refusals());
      } else {
        EXPECT_EQ(authorize(), 1) << ::testing::PrintToString(refusals());
      }
      EXPECT_TRUE(recorder->statuses.empty()) << "the authorization ended before the enrollment";
      const auto resealed = storedKeyStore();
      ASSERT_NE(resealed, before);
      waitFor([&] { return !recorder->statuses.empty(); }, 60);
      ASSERT_EQ(recorder->statuses.size(), 1u);
      EXPECT_EQ(recorder->statuses[0], 0);
      EXPECT_EQ(storedKeyStore(), resealed) << "nothing of before the enrollment was written back";
      expectEnrolledExactlyWhenItAuthorizes(c.stillEnrolled);
    }
  }
}

}  // namespace
}  // namespace qortest
