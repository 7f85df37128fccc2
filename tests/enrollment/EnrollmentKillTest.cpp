// Enrollments killed at each step, a first one and one over an enrollment: a fresh process on the
// same keychain file then says it is enrolled exactly when an authorization succeeds.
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

TEST_F(AuthorizationTest, AnEnrollmentKilledAtAnyStepLeavesADeviceEnrolledOnlyWhenItAuthorizes) {
  const struct {
    const char* killAt;
    bool firstEnrolled;  // a first enrollment, killed there, has enrolled the device
  } points[] = {{"idsMade", false}, {"afterPrepare", false}, {"commitAnswered", false}, {"afterSwitch", true}};
  for (bool reEnrollment : {false, true}) {
    for (const auto& point : points) {
      SCOPED_TRACE(std::string(reEnrollment ? "re-enrollment killed at " : "first enrollment killed at ") +
                   point.killAt);
      TearDown();
      SetUp();
      const std::string path = useKeychainFile();
      qor::QOREnrollmentController::updateDeviceToken(std::string("push-token-1"));
      if (reEnrollment) {
        auto recorder = std::make_shared<RecordingDelegate>();
        auto first = qor::QOREnrollmentController::create();
        first->setDelegate(recorder);
        first->start();
        waitFor([&] { return !recorder->statuses.empty(); }, 60);
        ASSERT_EQ(recorder->statuses, std::vector<qor::QORStatus>{1}) << ::testing::PrintToString(refusals());
      }
      const auto enrollmentBefore = qor::QORCommonData::enrollmentId();

      auto child = spawnTestChild("enrollUntilKilled", {path, server_->caPath(), point.killAt});
      ASSERT_TRUE(child.started());
      ASSERT_EQ(child.wait(), 128 + SIGKILL) << "3: the run ended before the kill point";

      // The app starts again on the same file.
      platform::Keychain::setShared(platform::Keychain::openFile(path));
      const bool enrolled = qor::QOREnrollmentController::isEnrolled();
      EXPECT_EQ(enrolled, reEnrollment || point.firstEnrolled);
      const bool switched = std::string(point.killAt) == "afterSwitch";
      EXPECT_EQ(qor::QORCommonData::enrollmentId() != enrollmentBefore, switched);
      // Enrolled and authorizes, or not enrolled: never a device that says it is and cannot.
      EXPECT_EQ(authorize(), enrolled ? 1 : 52) << ::testing::PrintToString(refusals());
    }
  }
}

}  // namespace
}  // namespace qortest
