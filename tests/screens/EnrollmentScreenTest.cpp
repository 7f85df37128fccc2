/*
 * Tests how the enrollment screen drives a fake enrollment controller and reacts to the status it
 * reports. The screen comes from the native scene and is the fake's weak delegate, so a report
 * only reaches a screen that still exists. An invisible run keeps the screen alive through
 * strongSelf until the report, then lets go of the screen and its controller. A visible run starts
 * the controller when it appears, begins an unanimated dismissal and only then calls the
 * completion. A TransitionRecorder shows which presentations and dismissals happened, or were
 * refused.
 */
#include <gtest/gtest.h>

#include "qor/platform/ui/Interaction.h"
#include "qor/platform/ui/TransitionLog.h"
#include "tests/screens/ScreenTestSupport.h"
#include "qor/ui/enrollment/QOREnrollmentViewController.h"
#include "qor/ui/resources/QORNativeScreens.h"

using platform::TransitionRecord;
using qor::QOREnrollmentViewController;
using qor::QORStatus;

namespace {

using Kind = TransitionRecord::Kind;

// Stands in for the enrollment controller: counts its starts, and reports to the screen (its weak
// delegate) when the test says so, or at once from `start` when scripted.
class FakeEnrollmentController : public qor::QOREnrollmentStartProtocol {
 public:
  // When `reportOnStart` is set, the status is reported from inside start, before start returns.
  void start() override {
    ++starts;
    if (reportOnStart) report(*reportOnStart);
  }
  // Does nothing once the screen is gone, and always passes nullptr as the reporting controller.
  void report(QORStatus status) {
    if (auto screen = delegate.lock()) screen->clientActionControllerFinishedWithStatus(nullptr, status);
  }

  // Kept weak so the fake never keeps the screen alive. The tests that check freeing depend on
  // this.
  std::weak_ptr<qor::QORBaseClientActionControllerDelegate> delegate;
  int starts = 0;
  std::optional<QORStatus> reportOnStart;
};

class EnrollmentScreen : public qortest::ScreenTest {
 protected:
  // As the enrollment flow makes it: from its scene, with the controller, whose delegate it is, and
  // a completion that writes down each status and what the screen was doing then.
  std::shared_ptr<QOREnrollmentViewController> makeScreen(bool withCompletion = true) {
    // The screen is built from the enrollment storyboard by its scene name and then cast to the
    // enrollment screen type.
    auto screen = std::dynamic_pointer_cast<QOREnrollmentViewController>(
        qor::instantiateNativeScreen(qor::kQOREnrollmentStoryboardName, "QOREnrollmentViewController"));
    EXPECT_NE(screen, nullptr);
    controller_ = std::make_shared<FakeEnrollmentController>();
    // The fake gets the screen as its delegate, and the screen gets the fake as its controller,
    // before any start can happen.
    controller_->delegate = screen;
    screen->setEnrollmentController(controller_);
    if (withCompletion) {
      std::weak_ptr<QOREnrollmentViewController> weak = screen;
      // The completion captures the screen weakly, so it cannot keep the screen alive. It records
      // each status and whether the screen was being dismissed at that moment.
      screen->setCompletion([this, weak](QORStatus status) {
        auto shown = weak.lock();
        statuses_.push_back(status);
        closingWhenCompleted_.push_back(shown && shown->isBeingDismissed());
      });
    }
    return screen;
  }

  std::shared_ptr<FakeEnrollmentController> controller_;
  std::vector<QORStatus> statuses_;
  std::vector<bool> closingWhenCompleted_;
  // Records every transition from the fixture's construction onward, presentations included.
  platform::TransitionRecorder recorder_;
};

// After the local pointer and the fixture's controller_ are gone, only the screen's own hold keeps
// both objects alive. The single report completes with status 1 and frees both, which shows the
// screen was the controller's last owner. No transition is recorded.
TEST_F(EnrollmentScreen, AnInvisibleRunCompletesOnceAndFreesTheScreenAndItsController) {
  std::weak_ptr<QOREnrollmentViewController> weakScreen;
  std::weak_ptr<FakeEnrollmentController> weakController;
  {
    auto screen = makeScreen();
    weakScreen = screen;
    weakController = controller_;
    screen->startInvisibly();
    EXPECT_EQ(screen->strongSelf(), screen);
  }
  // Dropping the fixture's pointer leaves the screen as the only owner of the controller.
  controller_.reset();
  ASSERT_FALSE(weakScreen.expired()) << "it keeps itself alive while it runs";
  EXPECT_EQ(weakController.lock()->starts, 1);

  weakController.lock()->report(1);
  EXPECT_EQ(statuses_, (std::vector<QORStatus>{1}));
  EXPECT_TRUE(weakScreen.expired());
  EXPECT_TRUE(weakController.expired());
  EXPECT_TRUE(recorder_.records().empty()) << "nothing to dismiss";
}

TEST_F(EnrollmentScreen, AnInvisibleScreenWithoutACompletionLetsGoOfItselfAtTheReport) {
  std::weak_ptr<QOREnrollmentViewController> weak;
  {
    auto screen = makeScreen(false);
    weak = screen;
    screen->startInvisibly();
  }
  ASSERT_FALSE(weak.expired());
  // The fixture still holds the controller here, and the report reaches the screen through its
  // weak delegate.
  controller_->report(56);
  EXPECT_TRUE(weak.expired());
}

// A visible run is started by appearing and does not hold itself through strongSelf. The report
// starts one unanimated dismissal before the completion runs. After settling, the root is on top
// again and the screen is freed.
TEST_F(EnrollmentScreen, AVisibleRunStartsOnAppearingAndClosesBeforeTheCompletion) {
  std::weak_ptr<QOREnrollmentViewController> weak;
  {
    auto screen = makeScreen();
    weak = screen;
    present(screen);
  }
  EXPECT_EQ(controller_->starts, 1);
  EXPECT_EQ(weak.lock()->strongSelf(), nullptr);
  // This local recorder misses the presentation, so its single record is the dismissal.
  platform::TransitionRecorder recorder;  // from here on

  controller_->report(56);
  EXPECT_EQ(statuses_, (std::vector<QORStatus>{56}));
  EXPECT_EQ(closingWhenCompleted_, (std::vector<bool>{true})) << "the completion sees the screen already closing";
  ASSERT_TRUE(screen_.settle());
  const auto records = recorder.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, Kind::dismiss);
  EXPECT_FALSE(records[0].animated);
  EXPECT_EQ(platform::topPresentedViewController(), screen_.root());
  EXPECT_TRUE(weak.expired());

  // A later report reaches no completion.
  controller_->report(60);
  EXPECT_EQ(statuses_, (std::vector<QORStatus>{56}));
}

// The completion runs during presentViewController itself. The dismissal waits until the screen is
// shown, which takes two settles, and nothing is refused.
TEST_F(EnrollmentScreen, AReportDuringThePresentationClosesTheScreenOnceItIsShown) {
  auto screen = makeScreen();
  controller_->reportOnStart = 56;  // a controller that is not ready reports from start
  screen_.root()->presentViewController(screen, true);
  EXPECT_EQ(statuses_, (std::vector<QORStatus>{56}));
  ASSERT_TRUE(screen_.settle());
  ASSERT_TRUE(screen_.settle());
  EXPECT_TRUE(recorder_.refusals().empty());
  EXPECT_EQ(platform::topPresentedViewController(), screen_.root());
  EXPECT_EQ(recorder_.records().back().kind, Kind::dismiss);
}

// The covering full-screen controller makes the screen disappear and appear again, but a run
// already under way is not started a second time.
TEST_F(EnrollmentScreen, AnAppearanceInMidRunDoesNotStartTheControllerAgain) {
  auto screen = makeScreen();
  present(screen);
  // Something full-screen over it and away again: the screen appears a second time.
  auto over = std::make_shared<platform::ViewController>();
  over->setModalPresentationStyle(platform::ModalPresentationStyle::fullScreen);
  screen->presentViewController(over, false);
  ASSERT_TRUE(screen_.settle());
  screen->dismissViewControllerAnimated(false);
  ASSERT_TRUE(screen_.settle());
  EXPECT_EQ(controller_->starts, 1);

  controller_->report(1);
  EXPECT_EQ(statuses_, (std::vector<QORStatus>{1}));
}

// When the root dismisses the screen, the run still holds it. The report then completes without
// the screen trying to dismiss itself, and the screen is freed afterward.
TEST_F(EnrollmentScreen, AScreenDismissedBySomeoneElseStillHearsItsControllerAndCompletes) {
  std::weak_ptr<QOREnrollmentViewController> weak;
  {
    auto screen = makeScreen();
    weak = screen;
    present(screen);
  }
  screen_.root()->dismissViewControllerAnimated(false);
  ASSERT_TRUE(screen_.settle());
  ASSERT_FALSE(weak.expired()) << "the run is still under way";

  controller_->report(1);
  EXPECT_EQ(statuses_, (std::vector<QORStatus>{1}));
  EXPECT_TRUE(recorder_.refusals().empty()) << "no dismissal of a screen that is gone";
  EXPECT_TRUE(weak.expired());
}

// A second presentation after a finished run starts the controller again. The completion was
// already used for status 20, so status 1 does not reach it.
TEST_F(EnrollmentScreen, AScreenPresentedAgainAfterItsRunStartsTheControllerAgain) {
  auto screen = makeScreen();
  present(screen);
  controller_->report(20);
  ASSERT_TRUE(screen_.settle());
  present(screen);
  EXPECT_EQ(controller_->starts, 2);
  controller_->report(1);
  ASSERT_TRUE(screen_.settle());
  EXPECT_EQ(statuses_, (std::vector<QORStatus>{20})) << "the completion heard the first status only";
  EXPECT_EQ(platform::topPresentedViewController(), screen_.root());
}

// The init data is handed back as the same object. Loading the view shows the scene's spinner
// already animating.
TEST_F(EnrollmentScreen, TheSceneHoldsTheSpinnerAndTheDataTheFlowGives) {
  auto screen = makeScreen();
  auto data = qor::QOREnrollmentInitData::initWithTitle(platform::AttributedString("Binding"),
                                                        platform::AttributedString("Please wait"));
  screen->setEnrollmentInitData(data);
  EXPECT_EQ(screen->enrollmentInitData(), data);
  EXPECT_EQ(data->bindingDeviceTitle()->string(), "Binding");
  EXPECT_EQ(data->bindingDeviceDescription()->string(), "Please wait");
  screen->view();
  ASSERT_NE(screen->activityIndicator(), nullptr);
  EXPECT_TRUE(screen->activityIndicator()->isAnimating());
}

}  // namespace
