// The cross-platform road end to end: a scripted module plays the host app's UI, the bridge hands it
// the transaction and takes its decisions to the controller, and the server opens the answer.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor/KivAbstractCore/KivData.h"
#include "qor/KivAbstractCore/NativeHandler.h"
#include "qor/platform/AppInfo.h"
#include "qor/platform/Json.h"
#include "qor/platform/SystemLog.h"
#include "qor/platform/devices/SimulatedBiometrics.h"
#include "qor/platform/ui/AlertController.h"
#include "qor/platform/ui/TransitionLog.h"
#include "qor/platform/ui/Window.h"
#include "qor/sdk/QORConstants.h"
#include "qor/sdk/bridge/KivCommunicator.h"
#include "tests/presenters/PresenterTestSupport.h"
#include "tests/support/ScriptedKivApi.h"
#include "qor/ui/confirm/QORCommitAuthViewController.h"

namespace qortest {
namespace {

using platform::BiometricAnswer;
using platform::Json;
using Calls = std::vector<std::string>;

// A bare controller whose className() is the string it was given, used to pose as the module's own
// screen by name.
class Named : public platform::ViewController {
 public:
  explicit Named(std::string name) : name_(std::move(name)) {}
  std::string className() const override { return name_; }

 private:
  std::string name_;
};

const Json kMainScreen = {{"screen", "main"}, {"screenData", {{"title", "Approve"}}}};
// Its authContentType of 102 reappears as the parcel's authType whenever the module is asked for
// the fallback screen.
const Json kFallbackScreen = {{"screen", "pin"}, {"authContentType", 102}};
const Json kProgressScreen = {{"screen", "progress"}};

// A transaction of that chain whose prepare body asks for the cross-platform screens.
Json withScreens(const char* chainType, const Json& screens) {
  // Pairs the chain type with the screens, run through flutterScreens, under argGuiFlutterScreen,
  // which makes the run ask for the module's screens.
  return Json{{"chainType", chainType}, {"argGuiFlutterScreen", flutterScreens(screens)}};
}

// Main and fallback screens only, with no details or progress screen.
const Json kAllScreens = {{"mainScreen", kMainScreen}, {"fallbackScreen", kFallbackScreen}};

// Several module answers in one go, as a module whose user taps twice.
ScriptedKivApi::Reaction both(ScriptedKivApi::Reaction first, ScriptedKivApi::Reaction second) {
  // Captures both reactions by value, so the combined reaction keeps them alive and runs them one
  // after the other inside a single module callback.
  return [first, second](qor::NativeHandler& h) {
    first(h);
    second(h);
  };
}

ScriptedKivApi::Reaction detectOverlay() {
  return [](qor::NativeHandler& h) { h.detectOverlay(); };
}

}  // namespace

class Bridge : public PresenterTest {
 protected:
  void SetUp() override {
    PresenterTest::SetUp();
    // Each test, and each row that repeats SetUp, gets a module with no recorded calls or
    // reactions.
    module_ = ScriptedKivApi::create();
  }
  void TearDown() override {
    // Dropping the module before the base teardown releases its KivData, which the first test
    // shows is what keeps a finished bridge alive.
    module_.reset();
    PresenterTest::TearDown();
  }

  std::weak_ptr<qor::KivCommunicator> startBridge() {
    // Only a weak reference is returned, so tests can see whether anything other than the test
    // still holds the bridge.
    auto bridge = qor::KivCommunicator::create(4711, module_, recordBridgeReports());
    bridge->start();
    return bridge;
  }
  // The packed TransactionRequests the module received.
  std::vector<Json> builds() const {
    std::vector<Json> parcels;
    for (const auto& call : module_->calls()) {
      // Keeps only build calls that carried a packed parcel, parsing each as JSON.
      if (call.name == "buildUIWithParcel:" && call.packed) parcels.push_back(Json::parse(*call.packed));
    }
    return parcels;
  }
  // uiJsonProperties travels as a JSON string inside the parcel, so it is parsed a second time.
  static Json screenJson(const Json& build) { return Json::parse(build["data"]["uiJsonProperties"].get<std::string>()); }

  std::shared_ptr<ScriptedKivApi> module_;
};

TEST_F(Bridge, ARunGoesFromAttachingTheViewToHidingTheUI) {
  enroll(false, withScreens("WAKEUP_AUTH_OK", kAllScreens));
  module_->on("buildUIWithParcel:", ScriptedKivApi::approve("YES"));
  auto bridge = startBridge();
  waitForReports();
  // Attach, build, then the progress screen shown and hidden around the server round trip, and
  // finally hideUI.
  EXPECT_EQ(module_->callNames(), (Calls{"attachViewWithKivData:", "buildUIWithParcel:", "showProgressScreen",
                                         "hideProgressScreen", "hideUI"}));
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_FALSE(reports_[0].cancelled);
  EXPECT_EQ(reports_[0].status, qor::QORStatusSuccess);
  ASSERT_EQ(decisions().size(), 1u);
  EXPECT_EQ(decisions()[0]["type"], 404);
  EXPECT_EQ(decisions()[0]["form"], "sps");
  EXPECT_EQ(decisions()[0]["value"], "YES");
  // The module's view is over the app's screen, not a module screen: an overlay record.
  EXPECT_EQ(decisionRecordTypes(), (std::vector<int64_t>{1102, 1102, 1104, 302, 304, 404}));
  {
    // The module's KivData points back to the bridge as its native handler and to the app's root
    // controller.
    auto data = module_->kivData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->nativeHandler(), bridge.lock());
    EXPECT_EQ(data->controller(), screen_->root());
  }
  // The run has ended, but the bridge object is still alive.
  EXPECT_TRUE(bridge.lock()->isTerminated());
  // Only the module's KivData holds the bridge now.
  module_.reset();
  // With the module gone, nothing keeps the bridge alive.
  EXPECT_TRUE(bridge.expired());
}

TEST_F(Bridge, TheModuleGetsOneScreenDescriptionOfFiveMembers) {
  // The details screen is a string that does not parse, so it must be dropped while the other
  // three pass through.
  const Json everyScreen = {{"mainScreen", kMainScreen},
                            {"detailsScreen", "{not json"},
                            {"fallbackScreen", kFallbackScreen},
                            {"progressScreen", kProgressScreen}};
  const struct {
    const char* name;
    Json transaction;
    // Only the second row sets it, making the server answer without argGuiData.
    Json script;  // how the server spoils the prepare answer
    int64_t authType;
    Json screens;
    bool guiData;  // the transaction's GUI data travels (else an empty object)
  } cases[] = {
      {"every screen; one that does not parse is left out", withScreens("WAKEUP_AUTH_OK", everyScreen), Json(), 101,
       {{"mainScreen", kMainScreen}, {"fallbackScreen", kFallbackScreen}, {"progressScreen", kProgressScreen}}, true},
      {"no GUI data", withScreens("WAKEUP_AUTH_PIN", kAllScreens),
       {{"type", 103}, {"codeBlockRemove", {"argGuiData"}}}, 102, kAllScreens, false},
      {"no cross-platform screens", Json{{"chainType", "WAKEUP_AUTH_SET_PIN"}}, Json(), 106, Json::object(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Repeating TearDown and SetUp gives every row a fresh fixture; the first TearDown undoes the
    // SetUp that gtest ran itself.
    TearDown();
    SetUp();
    enroll(false, c.transaction);
    if (!c.script.is_null()) server_->script(Json::array({c.script}));
    // Each row declines, because only the parcel sent to the module is checked here.
    module_->on("buildUIWithParcel:", ScriptedKivApi::decline());
    // Captures the log lines of this row only.
    platform::LogCapture log;
    startBridge();
    waitForReports();
    const auto parcels = builds();
    ASSERT_EQ(parcels.size(), 1u) << ::testing::PrintToString(module_->callNames());
    EXPECT_EQ(parcels[0]["authType"], c.authType);
    EXPECT_EQ(parcels[0]["data"]["useFallbackScreen"], false);
    const Json screen = screenJson(parcels[0]);
    // Five members every time: header, text, PIN length, the cross-platform screens and the GUI
    // data, which stays present as an empty object when the server left it out.
    EXPECT_EQ(screen.size(), 5u) << screen.dump();
    EXPECT_EQ(screen["argGuiHeader"], "Payment");
    EXPECT_EQ(screen["argGuiText"], "Approve the payment");
    EXPECT_EQ(screen["pinLength"], 4);
    // The first row loses only the unparsable details screen; the third has no screens and gets an
    // empty object.
    EXPECT_EQ(screen["argGuiFlutterScreen"], c.screens);
    if (c.guiData) {
      EXPECT_EQ(screen["argGuiData"]["operationType"], 1);
      EXPECT_TRUE(screen["argGuiData"]["timerSecondsTime"].is_number_integer());
    } else {
      EXPECT_EQ(screen["argGuiData"], Json::object());
    }
    // What the transaction is for is the user's: the log names the screen, never its content.
    const auto lines = log.messages();
    // The log must contain the line naming the auth type, for example 101 in the first row.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "The cross-platform module builds the screen of type " + std::to_string(c.authType)),
              lines.end());
    // No log line may contain the transaction's text or its GUI data field.
    for (const auto& line : lines) {
      EXPECT_EQ(line.find("Approve the payment"), std::string::npos) << line;
      EXPECT_EQ(line.find("operationType"), std::string::npos) << line;
    }
  }
}

TEST_F(Bridge, WithoutBiometricsTheFallbackScreenTakesThePinAsAPinAnswer) {
  const struct {
    const char* name;
    Json screens;
    int64_t authType;
    bool useFallbackScreen;
    int64_t type;  // of the answer the server opened
    const char* form;
    std::string value;
    bool cancelled;
  } cases[] = {
      {"a fallback screen with its own type", kAllScreens, 102, true, 402, "pin", "1234", false},
      {"a fallback screen without a type", {{"fallbackScreen", {{"screen", "pin"}}}}, 105, true, 402, "pin", "1234",
       false},
      // Nothing could approve then: the approval declines instead of leaving the run waiting.
      {"no fallback screen", {{"mainScreen", kMainScreen}}, 105, false, 401, "sps", "NO", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // With no biometrics enrolled, the run has to use the fallback screen or decline.
    platform::SimulatedBiometrics::setEnrolled(false);
    enroll(true, withScreens("WAKEUP_AUTH_BIOMETRIC_OK", c.screens));
    // The module's value of 1234 is expected to arrive at the server as a PIN answer whenever a
    // fallback screen was offered.
    module_->on("buildUIWithParcel:", ScriptedKivApi::approve("1234"));
    startBridge();
    waitForReports();
    const auto parcels = builds();
    ASSERT_EQ(parcels.size(), 1u);
    EXPECT_EQ(parcels[0]["authType"], c.authType);
    // In the third row there is no fallback screen, so the flag stays false, the run declines with
    // "NO" and is reported as cancelled, while its status is still success.
    EXPECT_EQ(parcels[0]["data"]["useFallbackScreen"], c.useFallbackScreen);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].cancelled, c.cancelled);
    EXPECT_EQ(reports_[0].status, qor::QORStatusSuccess);
    ASSERT_EQ(decisions().size(), 1u);
    EXPECT_EQ(decisions()[0]["type"], c.type);
    EXPECT_EQ(decisions()[0]["form"], c.form);
    EXPECT_EQ(decisions()[0]["value"], c.value);
    // No system biometric prompt is shown on any of these roads.
    EXPECT_TRUE(platform::SimulatedBiometrics::promptHistory().empty());
  }
}

TEST_F(Bridge, BiometricApprovalsGoThroughTheSystemPrompt) {
  const struct {
    const char* name;
    std::vector<BiometricAnswer> answers;
    bool approveAgain;           // the module approves once more after the first prompt
    std::string secondApproval;  // that approval's value, or the one on a second screen
    Calls calls;
    int64_t type;
    const char* form;
    std::string value;
    bool cancelled;
  } cases[] = {
      {"recognised",
       {BiometricAnswer::success()},
       false,
       "",
       {"attachViewWithKivData:", "buildUIWithParcel:", "hideProgressScreen", "showProgressScreen", "hideUI"},
       405,
       "plain",
       "FACE3DMAP",
       false},
      {"a failed match may be approved again",
       {BiometricAnswer::failure(platform::LAErrorAuthenticationFailed), BiometricAnswer::success()},
       true,
       "again",
       {"attachViewWithKivData:", "buildUIWithParcel:", "hideProgressScreen", "hideProgressScreen",
        "showProgressScreen", "hideUI"},
       405,
       "plain",
       "FACE3DMAP",
       false},
      {"the PIN button shows the fallback screen again and its PIN is a PIN answer",
       {BiometricAnswer::failure(platform::LAErrorUserFallback)},
       false,
       "2468",
       {"attachViewWithKivData:", "buildUIWithParcel:", "hideProgressScreen", "buildUIWithParcel:",
        "showProgressScreen", "hideProgressScreen", "hideUI"},
       402,
       "pin",
       "2468",
       false},
      {"a lock-out declines",
       {BiometricAnswer::failure(platform::LAErrorBiometryLockout)},
       false,
       "",
       {"attachViewWithKivData:", "buildUIWithParcel:", "hideProgressScreen", "hideUI"},
       401,
       "sps",
       "NO",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // The simulated prompt hands out these answers in order, one per prompt.
    platform::SimulatedBiometrics::scriptAnswers(c.answers);
    enroll(true, withScreens("WAKEUP_AUTH_BIOMETRIC_OK", kAllScreens));
    // The first screen is approved with the biometric prompt; a second one (the fallback) with a PIN.
    auto shown = std::make_shared<int>(0);
    module_->on("buildUIWithParcel:", [shown, second = c.secondApproval](qor::NativeHandler& h) {
      // The first build's value is a placeholder, since the prompt decides that screen; a second
      // build, the fallback screen, sends the row's PIN.
      h.approveTransactionWithData(platform::SecretBytes::copyOf(++*shown == 1 ? std::string("ignored") : second));
    });
    auto bridge = startBridge();
    if (c.approveAgain) {
      // The module answers the first prompt's outcome with another approval.
      waitFor([&] { return platform::SimulatedBiometrics::promptHistory().size() == 1 && bridge.lock() &&
                           bridge.lock()->authType() != 0; });
      settle();
      ASSERT_TRUE(module_->act(ScriptedKivApi::approve(c.secondApproval)));
    }
    waitForReports();
    EXPECT_EQ(module_->callNames(), c.calls);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].cancelled, c.cancelled);
    ASSERT_EQ(decisions().size(), 1u);
    EXPECT_EQ(decisions()[0]["type"], c.type);
    EXPECT_EQ(decisions()[0]["form"], c.form);
    EXPECT_EQ(decisions()[0]["value"], c.value);
    const auto parcels = builds();
    // Only the PIN-button row builds twice; its second parcel must be the fallback screen.
    if (parcels.size() == 2) {
      EXPECT_EQ(parcels[1]["authType"], 102) << "the fallback screen's type";
      EXPECT_EQ(parcels[1]["data"]["useFallbackScreen"], true);
    }
  }
}

TEST_F(Bridge, ThePromptsReasonIsTheAppsTextOrTheDefault) {
  const struct {
    const char* name;
    std::optional<std::string> appText;
    std::string reason;
  } cases[] = {
      {"the app's text", std::string("Sign with your face"), "Sign with your face"},
      {"no text", std::nullopt, "Biometric authentication request"},
      {"an empty text", std::string(), "Biometric authentication request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // An empty string is handled like a missing one: both rows fall back to the default reason.
    platform::AppInfo::setValue(qor::faceIdUsageDescriptionKey, c.appText);
    platform::SimulatedBiometrics::scriptAnswers({BiometricAnswer::success()});
    enroll(false, withScreens("WAKEUP_AUTH_BIOMETRIC_OK", {{"mainScreen", kMainScreen}}));
    module_->on("buildUIWithParcel:", ScriptedKivApi::approve("ignored"));
    startBridge();
    waitForReports();
    const auto prompts = platform::SimulatedBiometrics::promptHistory();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].reason, c.reason);
    // The prompt's fallback button is titled for PIN entry in every row.
    EXPECT_EQ(prompts[0].fallbackTitle, std::optional<std::string>("Authenticate with PIN"));
    ASSERT_EQ(decisions().size(), 1u);
    EXPECT_EQ(decisions()[0]["type"], 405);
  }
}

TEST_F(Bridge, OnlyTheFirstDecisionOfARunGoesToTheServer) {
  const auto approve = ScriptedKivApi::approve("YES");
  const auto decline = ScriptedKivApi::decline();
  const struct {
    const char* name;
    ScriptedKivApi::Reaction answer;
    int64_t type;
    bool cancelled;
  } cases[] = {
      {"two approvals", both(approve, approve), 404, false},
      {"two declines", both(decline, decline), 401, true},
      {"a decline, then the back button", both(decline, ScriptedKivApi::backButton()), 401, true},
      {"an approval, then a decline", both(approve, decline), 404, false},
      {"a decline, then an approval", both(decline, approve), 401, true},
      {"a forgotten PIN, then a decline", both(ScriptedKivApi::declineWithData(true), decline), 414, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    enroll(false, withScreens("WAKEUP_AUTH_OK", kAllScreens));
    module_->on("buildUIWithParcel:", c.answer);
    startBridge();
    waitForReports();
    // Lets a late second decision arrive before counting, so the single commit proves it was
    // dropped.
    settle();
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].cancelled, c.cancelled);
    // Whatever follows the first decision, the server receives exactly one commit.
    EXPECT_EQ(commitsReceived(), 1u);
    ASSERT_EQ(decisions().size(), 1u);
    EXPECT_EQ(decisions()[0]["type"], c.type);
  }
}

// The module hands over the PIN's own text, leading zeros included; nothing on the way turns it into
// a number.
TEST_F(Bridge, TheModulesAnswerIsSealedAsTheTextItHandsOver) {
  // Per the row, the value is checked as the string "0042", so losing the leading zeros would fail
  // the test.
  enroll(true, withScreens("WAKEUP_AUTH_PIN", kAllScreens));
  module_->on("buildUIWithParcel:", ScriptedKivApi::approve("0042"));
  startBridge();
  waitForReports();
  ASSERT_EQ(decisions().size(), 1u);
  EXPECT_EQ(decisions()[0]["type"], 402);
  EXPECT_EQ(decisions()[0]["form"], "pin");
  EXPECT_EQ(decisions()[0]["value"], "0042");
}

TEST_F(Bridge, ARunThatFailsAtTheWakeUpStillHidesTheUI) {
  enroll(false, withScreens("WAKEUP_AUTH_OK", kAllScreens));
  // The server answers the wake-up with HTTP 500 and an error body, so the run fails before any
  // screen is built.
  server_->script(Json::array(
      {{{"type", 105}, {"httpStatus", 500}, {"json", {{"error", {{"code", -983}, {"message", "refused"}}}}}}}));
  startBridge();
  waitForReports();
  // Only hideUI reaches the module: no attach and no build.
  EXPECT_EQ(module_->callNames(), (Calls{"hideUI"}));
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_TRUE(reports_[0].cancelled);
  EXPECT_EQ(reports_[0].status, qor::QORStatusInternalCommonError);
}

TEST_F(Bridge, ARunWithoutACompletionStillEndsAndHidesTheUI) {
  enroll(false, withScreens("WAKEUP_AUTH_OK", kAllScreens));
  module_->on("buildUIWithParcel:", ScriptedKivApi::approve("YES"));
  // No completion is passed, and the test drops its own reference right after start.
  auto made = qor::KivCommunicator::create(4711, module_, {});
  std::weak_ptr<qor::KivCommunicator> bridge = made;
  made->start();
  made.reset();
  // The run still reaches hideUI and the server decision without anyone holding the bridge but the
  // module.
  waitFor([&] { return module_->count("hideUI") == 1; });
  settle();
  ASSERT_EQ(decisions().size(), 1u);
  EXPECT_EQ(decisions()[0]["type"], 404);
  ASSERT_FALSE(bridge.expired()) << "the module's KivData still holds it";
  EXPECT_TRUE(bridge.lock()->isTerminated());
}

TEST_F(Bridge, AManagerReplacedDuringThePauseEndsTheRunWithoutADecisionAndSays44) {
  enroll(false, withScreens("WAKEUP_AUTH_OK", kAllScreens));
  // The manager sets up the run itself; waiting for the build means the controller is paused while
  // the module shows its screen.
  auto manager = startManager(module_);
  waitFor([&] { return builds().size() == 1; });
  auto controller = manager->authController();
  std::weak_ptr<qor::KivCommunicator> bridge = manager->flutter();
  ASSERT_TRUE(controller->isPaused());
  EXPECT_TRUE(controller->motionArtifact()->isTrackingMotions());
  manager->supersede();
  // The fixture's manager_ also holds the manager, so both references are dropped.
  manager_.reset();
  manager.reset();
  // Ending the manager stops motion tracking on the paused controller.
  EXPECT_FALSE(controller->motionArtifact()->isTrackingMotions()) << "the sampler of the paused run stops";
  ASSERT_FALSE(bridge.expired());
  EXPECT_TRUE(bridge.lock()->isTerminated());
  // The module can still act, but its approval must not reach the server.
  ASSERT_TRUE(module_->act(ScriptedKivApi::approve("YES")));
  settle();
  EXPECT_EQ(commitsReceived(), 0u);
  // The app still hears that the run ended: no approval was asked for, so it counts as cancelled.
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_TRUE(reports_[0].cancelled);
  // The report is cancelled and its status is 44.
  EXPECT_EQ(reports_[0].status, 44);
}

TEST_F(Bridge, TheModulesCallsAfterTheRunAreIgnored) {
  enroll(false, withScreens("WAKEUP_AUTH_OK", kAllScreens));
  module_->on("buildUIWithParcel:", ScriptedKivApi::approve("YES"));
  startBridge();
  waitForReports();
  const auto calls = module_->callNames();
  for (const auto& late : {ScriptedKivApi::approve("YES"), ScriptedKivApi::decline(), ScriptedKivApi::backButton(),
                           ScriptedKivApi::declineWithData(true), ScriptedKivApi::screenReady(), detectOverlay()}) {
    ASSERT_TRUE(module_->act(late));
  }
  settle();
  // None of them leads to a new call to the module, a second commit or a second report.
  EXPECT_EQ(module_->callNames(), calls);
  EXPECT_EQ(commitsReceived(), 1u);
  EXPECT_EQ(reports_.size(), 1u);
}

TEST_F(Bridge, WindowRecordsAreAddedOnceWhateverTheModuleReports) {
  const struct {
    const char* name;
    std::function<std::shared_ptr<platform::ViewController>()> onTop;
    std::vector<int64_t> records;
  } cases[] = {
      {"the app's screen on top", nullptr, {1102, 1102, 1104, 302, 304, 404}},
      {"an alert on top",
       [] {
         return platform::AlertController::alertControllerWithTitle("Low battery", std::nullopt,
                                                                    platform::AlertControllerStyle::alert);
       },
       {1102, 1102, 1104, 310, 302, 304, 404}},
      {"the module's screen on top", [] { return std::make_shared<Named>("FlutterViewController"); },
       {1102, 1102, 1104, 304, 404}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    enroll(false, withScreens("WAKEUP_AUTH_OK", kAllScreens));
    if (c.onTop) {
      screen_->root()->presentViewController(c.onTop(), false);
      ASSERT_TRUE(screen_->settle());
    }
    module_->on("buildUIWithParcel:",
                both(both(detectOverlay(), detectOverlay()), both(ScriptedKivApi::approve("YES"), detectOverlay())));
    startBridge();
    waitForReports();
    EXPECT_EQ(decisionRecordTypes(), c.records);
    ASSERT_TRUE(screen_->settle());
    // Only when the module's own screen was on top must it be dismissed by the end of the run.
    if (c.onTop && c.onTop()->className() == "FlutterViewController") {
      EXPECT_EQ(screen_->root()->presentedViewController(), nullptr) << "the module's screen is closed at the end";
    }
  }
}

TEST_F(Bridge, WithoutAModuleTheEntryCompletesAt44AndSendsNothing) {
  enroll(false, withScreens("WAKEUP_AUTH_OK", kAllScreens));
  std::weak_ptr<qor::KivCommunicator> bridge;
  {
    // With no module, the bridge cannot start a run.
    auto made = qor::KivCommunicator::create(4711, nullptr, recordBridgeReports());
    bridge = made;
    made->start();
    // The report arrives synchronously, before start returns.
    ASSERT_EQ(reports_.size(), 1u) << "at once, inside start";
  }
  EXPECT_TRUE(reports_[0].cancelled);
  EXPECT_EQ(reports_[0].status, qor::QORStatusInternalCommonError);
  // Once the local reference leaves scope, nothing holds the bridge.
  EXPECT_TRUE(bridge.expired());
  settle();
  // Even after settling, no request ever reached the server.
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(Bridge, TheManagerHandsTheRunToTheBridgeOnlyWhenItAsksForTheModulesScreens) {
  const struct {
    const char* name;
    Json transaction;
    bool bridged;
  } cases[] = {
      {"cross-platform screens", withScreens("WAKEUP_AUTH_OK", kAllScreens), true},
      {"native screens", Json{{"chainType", "WAKEUP_AUTH_OK"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    enroll(false, c.transaction);
    module_->on("buildUIWithParcel:", ScriptedKivApi::approve("YES"));
    platform::TransitionRecorder transitions;
    auto manager = startManager(module_);
    // Weak references, so the test can see which of the two roads' objects outlive the run.
    std::weak_ptr<qor::QORAuthViewController> host = manager->native();
    std::weak_ptr<qor::KivCommunicator> bridge = manager->flutter();
    if (!c.bridged) {
      // On the native road the confirm screen appears and is approved by tapping.
      ASSERT_TRUE(waitForScreen<qor::QORCommitAuthViewController>());
      ASSERT_TRUE(tap("Confirm"));
    }
    waitForReports();
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_FALSE(reports_[0].cancelled);
    EXPECT_EQ(reports_[0].status, qor::QORStatusSuccess);
    // Only the native road's report carries transaction info.
    EXPECT_EQ(reports_[0].info != nullptr, !c.bridged) << "a summary on the native road only";
    ASSERT_EQ(decisions().size(), 1u);
    EXPECT_EQ(decisions()[0]["type"], 404);
    if (c.bridged) {
      EXPECT_EQ(module_->count("attachViewWithKivData:"), 1u);
      EXPECT_EQ(module_->count("hideUI"), 1u);
      // On the bridged road no transition was recorded, and the host that was never used is
      // released.
      EXPECT_TRUE(transitions.records().empty()) << "the native host is never shown";
      EXPECT_TRUE(host.expired()) << "the unused host goes when the run ends";
      EXPECT_FALSE(manager->native());
    } else {
      EXPECT_TRUE(module_->calls().empty());
      // On the native road the module is never called, and the unused bridge is released.
      EXPECT_TRUE(bridge.expired()) << "the unused bridge goes when the run ends";
      EXPECT_FALSE(manager->flutter());
    }
  }
}

}  // namespace qortest
