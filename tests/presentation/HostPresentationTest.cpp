// The native host's presentation mechanics in virtual time, without a server: the manager is told
// that the run paused (its controller never started, so it has no transaction and the default PIN
// screen shows), and the host's completion is driven through the screen delegate and the final
// status.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor/common/theme/QORTheme.h"
#include "qor/platform/Clock.h"
#include "qor/platform/Queue.h"
#include "qor/platform/devices/SimulatedBiometrics.h"
#include "qor/platform/ui/AlertController.h"
#include "qor/platform/ui/Bundle.h"
#include "qor/platform/ui/Interaction.h"
#include "qor/platform/ui/Nib.h"
#include "qor/platform/ui/TransitionLog.h"
#include "qor/platform/ui/Window.h"
#include "qor/sdk/TransactionInfo.h"
#include "qor/sdk/presentation/QORAuthButton.h"
#include "qor/sdk/presentation/QORAuthViewController.h"
#include "qor/sdk/presentation/QORPresentationClasses.h"
#include "qor/sdk/presentation/UIManager.h"
#include "qor/sdk/resources/DefaultResourceProvider.h"
#include "tests/support/ScriptedKivApi.h"
#include "qor/ui/pin/QORPinViewController.h"

using platform::TransitionRecord;
using platform::ViewController;

namespace {

// A bare view controller that reports a chosen class name, so that transition records and
// presentation checks can identify it, for example as "Loader" or "AppScreen".
class Named : public ViewController {
 public:
  explicit Named(std::string name) : name_(std::move(name)) {}
  std::string className() const override { return name_; }

 private:
  std::string name_;
};

// One call of the manager's completion callback, appended to reports_ in the order the calls
// arrive.
struct Report {
  bool cancelled;
  qor::QORStatus status;
  std::shared_ptr<qor::TransactionInfo> info;
};

// A PIN delegate that takes nothing in: the blocker screens of earlier authorizations.
class IdlePinDelegate : public qor::QORPinViewControllerDelegate {
 public:
  // Both delegate calls are ignored, because the screen only needs some delegate in order to be
  // presented.
  void authComplete(platform::SecretBytes) override {}
  void authCancelWithTimeoutError(bool) override {}
};

// The fixture runs each test in virtual time on a headless window, with a recorder of transitions.
// The constructor resets the simulated biometrics. The destructor clears the main queue, so that
// work posted by one test does not run in the next. time_ is declared first, so it is constructed
// before the window and destroyed after it.
class HostPresentation : public testing::Test {
 protected:
  HostPresentation() { platform::SimulatedBiometrics::reset(); }
  ~HostPresentation() override { platform::MainQueue::shared()->clear(); }

  // Every manager gets the theme "Bank" and a callback that appends to reports_. Any of the
  // loader, KivApi or provider left null is passed on as null.
  std::shared_ptr<qor::UIManager> makeManager(std::shared_ptr<ViewController> loader = nullptr,
                                              std::shared_ptr<qor::KivApi> kiv = nullptr,
                                              std::shared_ptr<qor::ResourceProvider> provider = nullptr) {
    auto made = qor::UIManager::create(qor::QORTheme::create("Bank"), 7, std::move(kiv), std::move(provider),
                                       std::move(loader), [this](bool cancelled, qor::QORStatus status, auto info) {
                                         reports_.push_back({cancelled, status, std::move(info)});
                                       });
    // The test plays the facade: a manager it lets go is superseded first.
    return std::shared_ptr<qor::UIManager>(made.get(), [made](qor::UIManager* manager) mutable {
      manager->supersede();
      made.reset();
    });
  }
  // What the controller tells the manager when the run pauses for the user.
  static void pause(const std::shared_ptr<qor::UIManager>& manager) {
    // The manager's own controller reports success, which is what sends the run into its paused,
    // on-screen phase.
    manager->authControllerFinishedAuthPrepare(manager->authController(), qor::QORStatusSuccess);
  }

 public:
  // Presents `controller` from the top of the key window, not animated, and lets it settle.
  void presentOnTop(const std::shared_ptr<ViewController>& controller) {
    // This is public because the case lambdas call it through a HostPresentation reference, and
    // protected access does not allow that from the derived test class. settle() must succeed,
    // meaning the presentation has finished.
    platform::topPresentedViewController()->presentViewController(controller, false);
    ASSERT_TRUE(screen_.settle());
  }

 protected:
  // Advances virtual time on the main queue by the given number of seconds, running whatever comes
  // due along the way.
  static void run(double seconds) { platform::MainQueue::shared()->runFor(platform::seconds(seconds)); }
  // Gives null when the topmost presented controller is not a PIN screen.
  static std::shared_ptr<qor::QORPinViewController> pinOnTop() {
    return std::dynamic_pointer_cast<qor::QORPinViewController>(platform::topPresentedViewController());
  }
  // True if any record is a presentation between exactly these class names with this animated
  // flag.
  static bool presents(const std::vector<TransitionRecord>& records, const std::string& from, const std::string& to,
                       bool animated) {
    for (const auto& r : records) {
      if (r.kind == TransitionRecord::Kind::present && r.from == from && r.to == to && r.animated == animated) return true;
    }
    return false;
  }

  platform::VirtualTime time_;
  platform::HeadlessWindow screen_;
  // Records transitions across the whole test. A case that needs its own records makes a local
  // recorder instead.
  platform::TransitionRecorder transitions_;
  std::vector<Report> reports_;
};

TEST_F(HostPresentation, TheHostComesOnScreenOverWhateverIsOnTop) {
  const auto idle = std::make_shared<IdlePinDelegate>();
  // The host appears between notBefore and shownBy seconds after the pause. With nothing in the
  // way that is about 0.01 s. An alert or a force-closable screen pushes it to about 0.11 s, the
  // earlier host finishing at 0.45 s puts it at about 0.51 s, and a refused presentation is tried
  // again at about 0.31 s.
  const struct {
    const char* name;
    std::function<std::shared_ptr<ViewController>(HostPresentation&)> blocker;  // put on top before the pause
    std::function<void(const std::shared_ptr<ViewController>&)> meanwhile;    // at 0.005 s after the pause
    double shownBy;    // the host is on screen by then (seconds after the pause)
    double notBefore;  // and not yet a little before
  } cases[] = {
      {"nothing in the way", nullptr, nullptr, 0.011, 0.009},
      {"an alert is dismissed, the host comes on the next try",
       [](HostPresentation& t) {
         // The alert is presented before the manager exists, so it is already on top when the
         // pause happens.
         auto alert = platform::AlertController::alertControllerWithTitle("Note", std::nullopt,
                                                                          platform::AlertControllerStyle::alert);
         t.presentOnTop(alert);
         return alert;
       },
       nullptr, 0.111, 0.109},
      {"a force-closable screen is closed, the host comes on the next try",
       [idle](HostPresentation& t) {
         // This PIN screen has no theme and an idle delegate, so it takes no input and only blocks
         // the window.
         auto pin = qor::QORPinViewController::controllerWithTheme(nullptr, idle, false, qor::QORAuthData::create());
         t.presentOnTop(pin);
         return pin;
       },
       nullptr, 0.111, 0.109},
      {"an earlier authorization's host is waited out",
       [](HostPresentation& t) {
         // An earlier host with its own controller, standing for an authorization that is still on
         // screen.
         auto earlier = qor::QORAuthViewController::controllerWithTheme(nullptr, 1, qor::QORAuthController::create(1),
                                                                         nullptr, nullptr, {});
         t.presentOnTop(earlier);
         // It finishes 0.45 s after the pause.
         platform::MainQueue::shared()->postAfter(platform::seconds(0.45), [earlier] {
           earlier->dismissViewControllerAnimated(false);
           // The earlier host is dismissed first and then abandoned, which frees the window for
           // the new one.
           earlier->abandon();
         });
         return earlier;
       },
       nullptr, 0.511, 0.509},
      {"a presentation the platform refuses during another transition is tried again", nullptr,
       [](const std::shared_ptr<ViewController>& top) { top->presentViewController(std::make_shared<Named>("AppScreen"), true); },
       0.311, 0.309},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The blocker is put on screen before the manager is created, so it is in the way when the
    // pause happens.
    std::shared_ptr<ViewController> blocker = c.blocker ? c.blocker(*this) : nullptr;
    auto manager = makeManager();
    auto host = manager->native();
    ASSERT_TRUE(host);
    pause(manager);
    if (c.meanwhile) {
      // The top is captured now, at the pause, so the animated app presentation 0.005 s later
      // starts from it and is still running when the host first tries.
      platform::MainQueue::shared()->postAfter(platform::seconds(0.005),
                                               [top = platform::topPresentedViewController(), f = c.meanwhile] { f(top); });
    }
    run(c.notBefore);
    // Just before notBefore the host has not yet been presented by anything.
    EXPECT_EQ(host->presentingViewController(), nullptr);
    run(c.shownBy - c.notBefore);
    EXPECT_NE(host->presentingViewController(), nullptr);
    // An animated presentation would still be under way at shownBy, so isBeingPresented being
    // false shows it was not animated.
    EXPECT_FALSE(host->isBeingPresented()) << "presented without animation";
    if (blocker) {
      EXPECT_EQ(blocker->presentingViewController(), nullptr) << "the blocker left the screen";
    }
    // Clear the window for the next case.
    host->abandon();
    // Dropping the manager supersedes it through the deleter from makeManager. The following run
    // and dismissal clear whatever is still queued or shown.
    manager.reset();
    run(0.5);
    screen_.root()->dismissViewControllerAnimated(false);
    ASSERT_TRUE(screen_.settle());
  }
}

TEST_F(HostPresentation, TheScreenFollowsTheHostOnceItIsShownWithOrWithoutALoader) {
  const struct {
    const char* name;
    bool loader;
    bool alertInTheWay;  // the host's own presentation is tried twice
    // Examples: with a loader and a retried host, the screen comes at 0.11 + 0.3 = 0.41 s after
    // the pause; with no loader and no retry, at 0.02 s.
    double screenAt;     // seconds after the pause
  } cases[] = {
      {"no loader", false, false, 0.01 + 0.01},
      {"a loader", true, false, 0.01 + 0.3},
      {"no loader, host presentation retried", false, true, 0.11 + 0.01},
      {"a loader, host presentation retried", true, true, 0.11 + 0.3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This recorder sees only this case, so one case's records cannot satisfy another case's
    // checks.
    platform::TransitionRecorder transitions;
    if (c.alertInTheWay) {
      presentOnTop(platform::AlertController::alertControllerWithTitle("Note", std::nullopt,
                                                                       platform::AlertControllerStyle::alert));
    }
    auto loader = c.loader ? std::make_shared<Named>("Loader") : nullptr;
    auto manager = makeManager(loader);
    auto host = manager->native();
    pause(manager);
    // 2 ms before screenAt the PIN screen must not be on top yet, and after 4 ms more it must be.
    run(c.screenAt - 0.002);
    EXPECT_FALSE(pinOnTop());
    if (loader) {
      // Before the screen arrives, the loader must already sit on the host, full screen and
      // presented without animation.
      EXPECT_EQ(loader->presentingViewController(), host);
      EXPECT_EQ(loader->modalPresentationStyle(), platform::ModalPresentationStyle::fullScreen);
      EXPECT_TRUE(presents(transitions.records(), "QORAuthViewController", "Loader", false));
    }
    run(0.004);
    auto pin = pinOnTop();
    ASSERT_TRUE(pin) << "the screen is not lost when the host came on a later try";
    // The PIN screen's delegate is the host itself.
    EXPECT_EQ(pin->delegate().lock(), host);
    EXPECT_TRUE(presents(transitions.records(), loader ? "Loader" : "QORAuthViewController", "QORPinViewController", true));
    // No presentation was refused at any point in this case.
    EXPECT_TRUE(transitions.refusals().empty());
    // The user declines while the screen still slides in: the dismissal waits for it, then everything
    // above the root goes.
    host->authCancelWithTimeoutError(false);
    // Half a second covers both the slide-in that is still running and the dismissal that waits
    // for it.
    run(0.5);
    ASSERT_TRUE(screen_.settle());
    EXPECT_EQ(screen_.root()->presentedViewController(), nullptr);
    manager.reset();
    // The long run lets delayed work from this case finish before the next case starts.
    run(9);
  }
}

TEST_F(HostPresentation, ATimeoutReports40OnceEndsTheRunAndFreesTheHost) {
  auto manager = makeManager();
  std::weak_ptr<qor::QORAuthViewController> host = manager->native();
  auto controller = manager->authController();
  pause(manager);
  run(0.5);
  auto pin = pinOnTop();
  ASSERT_TRUE(pin);
  // The default screens never time out: the screen's delegate is told as a timing-out screen would.
  pin->delegate().lock()->authCancelWithTimeoutError(true);
  // The second timeout call must not produce a second report.
  pin->delegate().lock()->authCancelWithTimeoutError(true);
  pin.reset();
  ASSERT_TRUE(screen_.settle());
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_TRUE(reports_[0].cancelled);
  // A timeout reports QORStatusExpiredTransaction, together with a summary whose auth method is 1.
  EXPECT_EQ(reports_[0].status, qor::QORStatusExpiredTransaction);
  ASSERT_TRUE(reports_[0].info);
  EXPECT_EQ(reports_[0].info->authMethod(), 1);
  EXPECT_EQ(screen_.root()->presentedViewController(), nullptr);
  EXPECT_FALSE(controller->motionArtifact()->isTrackingMotions()) << "the presenter stops the sampler";
  // The host keeps itself alive after the timeout. It still does at 0.9 s and no longer does by
  // 1.1 s.
  EXPECT_TRUE(host.lock()->isKeepingItselfAlive());
  run(0.9);
  EXPECT_TRUE(host.lock()->isKeepingItselfAlive());
  run(0.2);
  EXPECT_FALSE(host.lock()->isKeepingItselfAlive()) << "released 1 s after the timeout";
  // A final status after the timeout does not reach the app again.
  manager->clientActionControllerFinishedWithStatus(controller, qor::QORStatusSuccess);
  EXPECT_EQ(reports_.size(), 1u);
  manager.reset();
  // Once its keep-alive has ended, the manager was the last owner of the host.
  EXPECT_TRUE(host.expired());
}

TEST_F(HostPresentation, ALateCancelDoesNotTurnAnApprovalIntoADecline) {
  auto manager = makeManager();
  auto host = manager->native();
  pause(manager);
  run(0.5);
  ASSERT_TRUE(pinOnTop());
  // Approval comes first. The cancels that follow, one plain and one with the timeout flag, leave
  // the host not cancelled.
  host->authComplete(platform::SecretBytes::copyOf("1234"));
  host->authCancelWithTimeoutError(false);
  host->authCancelWithTimeoutError(true);
  ASSERT_TRUE(screen_.settle());
  EXPECT_FALSE(host->isCancelled());
  // The approval alone sends no report. Only the final status below does.
  EXPECT_TRUE(reports_.empty());
  manager->clientActionControllerFinishedWithStatus(manager->authController(), qor::QORStatusSuccess);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_FALSE(reports_[0].cancelled);
  EXPECT_EQ(reports_[0].status, qor::QORStatusSuccess);
  // Released 8 s after the decision.
  run(7.5);
  EXPECT_TRUE(host->isKeepingItselfAlive());
  run(1);
  EXPECT_FALSE(host->isKeepingItselfAlive());
}

TEST_F(HostPresentation, EachPresenterIsReleasedWhenTheRunEnds) {
  // A run that fails before the transaction: the host reports it, the unused bridge goes at once.
  auto module = qortest::ScriptedKivApi::create();
  auto manager = makeManager(nullptr, module);
  std::weak_ptr<qor::QORAuthViewController> host = manager->native();
  // The bridge exists as long as the run might need it.
  std::weak_ptr<qor::KivCommunicator> bridge = manager->flutter();
  ASSERT_FALSE(bridge.expired());
  // A failure status before any transaction releases the bridge immediately.
  manager->clientActionControllerFinishedWithStatus(manager->authController(), qor::QORStatusNotEnrolled);
  EXPECT_TRUE(bridge.expired());
  EXPECT_TRUE(module->calls().empty()) << "the module never heard of this run";
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_FALSE(reports_[0].cancelled);
  EXPECT_EQ(reports_[0].status, qor::QORStatusNotEnrolled);
  ASSERT_TRUE(reports_[0].info) << "the summary of an empty transaction";
  EXPECT_EQ(reports_[0].info->authMethod(), 1);
  EXPECT_EQ(reports_[0].info->operationType(), 0);
  EXPECT_TRUE(reports_[0].info->payments().empty());
  EXPECT_TRUE(transitions_.records().empty()) << "the host is never shown";
  // Time runs past any delayed release before the manager is dropped, so the host is expected to
  // be gone as soon as the manager is.
  run(1.1);
  manager.reset();
  EXPECT_TRUE(host.expired());

  // A manager that goes away (superseded, as the facade does) before its run ends leaves nothing behind.
  manager = makeManager(nullptr, module);
  host = manager->native();
  bridge = manager->flutter();
  // Dropping the last copy supersedes the manager through the deleter, which frees the host and
  // the bridge without any run having happened.
  manager.reset();
  EXPECT_TRUE(host.expired());
  EXPECT_TRUE(bridge.expired());
}

TEST_F(HostPresentation, AManagerThatGoesAwayWhileItsHostIsShownReleasesIt) {
  auto manager = makeManager();
  std::weak_ptr<qor::QORAuthViewController> host = manager->native();
  pause(manager);
  run(0.5);
  ASSERT_TRUE(pinOnTop());
  // The next authorization clears the screen and replaces the manager.
  screen_.root()->dismissViewControllerAnimated(false);
  ASSERT_TRUE(screen_.settle());
  // Releasing the manager while its host had been shown still frees the host, and the app hears
  // nothing.
  manager.reset();
  EXPECT_TRUE(host.expired());
  EXPECT_TRUE(reports_.empty());
}

TEST_F(HostPresentation, TheScreenDataTakeTheProviderTextsAndNeverAnEmptyPromptReason) {
  const std::string defaultReason = "Biometric authentication request";
  const struct {
    const char* name;
    std::optional<std::string> reason;  // the provider's; nullopt for none
    std::string expected;
  } cases[] = {
      {"no reason", std::nullopt, defaultReason},
      {"an empty reason", std::string(), defaultReason},
      {"the app's reason", std::string("Sign the payment"), "Sign the payment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto provider = qor::DefaultResourceProvider::create();
    // A missing reason and an empty reason both fall back to the default text. A non-empty reason
    // is passed through as written.
    provider->setBiometricAlertReasonText(c.reason ? std::optional(platform::AttributedString(*c.reason)) : std::nullopt);
    provider->setCancelButtonText(platform::AttributedString("Not now"));
    auto manager = makeManager(nullptr, nullptr, provider);
    // The screen data are fetched for the manager's own controller, which has no transaction in
    // this test.
    auto data = manager->native()->fetchUiData(manager->authController());
    ASSERT_TRUE(data->biometricAlertReasonText());
    EXPECT_EQ(data->biometricAlertReasonText()->string(), c.expected);
    EXPECT_EQ(data->cancelButtonText()->string(), "Not now");
    // A run without a transaction shows empty texts.
    EXPECT_EQ(data->description()->string(), "");
    EXPECT_EQ(data->confirmActionHeaderText()->string(), "");
  }
}

TEST_F(HostPresentation, TheHostSceneAndTheRoundedButtonComeFromLayouts) {
  // Registration lets the nib create a QORAuthButton from its class name.
  qor::registerQORPresentationClasses();
  auto bundle = platform::Bundle::create("com.example.host-app");
  bundle->addNib("Buttons", {platform::LayoutNode("QORAuthButton").set("title", "Pay")});
  platform::Bundle::registerBundle(bundle);
  // The nib has one node, so exactly one object is expected.
  auto objects = platform::Nib::nibWithName("Buttons", bundle)->instantiateWithOwner(nullptr);
  ASSERT_TRUE(objects && objects->size() == 1);
  auto button = std::dynamic_pointer_cast<qor::QORAuthButton>(objects->front());
  ASSERT_TRUE(button);
  EXPECT_EQ(button->layer().cornerRadius, 10.0);
  EXPECT_TRUE(button->layer().masksToBounds);

  auto theme = qor::QORTheme::create("Bank");
  // The theme's two colors must reach the host's view background and its spinner.
  theme->setDictonary(platform::Json{{"screenBackgroundColor", "#102030"}, {"activityIndicatorColor", "#405060"}});
  // The host is given only the theme and the value 3; its controller, provider and the rest are
  // null or empty.
  auto host = qor::QORAuthViewController::controllerWithTheme(theme, 3, nullptr, nullptr, nullptr, {});
  ASSERT_TRUE(host);
  // Loading the view builds the scene, which is what connects activityIndicator.
  host->view();
  ASSERT_TRUE(host->activityIndicator()) << "the scene connects the spinner";
  EXPECT_EQ(host->view()->backgroundColor(), theme->getColorForKey("screenBackgroundColor"));
  EXPECT_EQ(host->activityIndicator()->color(), theme->getColorForKey("activityIndicatorColor"));
  EXPECT_TRUE(host->resourceProvider()) << "a default provider when the app gives none";
  // Abandoning the host lets it go, since it is never presented.
  host->abandon();
}

}  // namespace
