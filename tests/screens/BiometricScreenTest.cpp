/*
 * Tests the biometric approval screen against simulated biometrics, which are static state reset
 * before each case. A case presents the screen, taps confirm, checks that exactly one prompt
 * opened with the expected policy and texts, and answers it. It then checks which delegate calls
 * follow once the main queue has run. Other tests cover the confirm button's title per sensor and
 * system version, cancel's report, and a prompt reopened after a silent cancel. The last test
 * shows that an open prompt keeps the screen alive until its reply has run.
 */
#include <gtest/gtest.h>

#include "qor/platform/OSVersion.h"
#include "qor/platform/Queue.h"
#include "qor/platform/devices/SimulatedBiometrics.h"
#include "qor/platform/ui/Interaction.h"
#include "tests/screens/ScreenTestSupport.h"
#include "qor/ui/biometric/QORBiometricAuthViewController.h"

using platform::BiometricAnswer;
using platform::LABiometryType;
using platform::SimulatedBiometrics;
using platform::TapResult;
using qor::QORBiometricAuthViewController;

namespace {

class BiometricScreen : public qortest::ScreenTest {
 protected:
  // Every screen gets no theme, the fixture's recording delegate and the sample auth data, and is
  // presented through the fixture.
  std::shared_ptr<QORBiometricAuthViewController> presentScreen() {
    auto screen = QORBiometricAuthViewController::controllerWithTheme(nullptr, delegate_, qortest::sampleAuthData());
    present(screen);
    return screen;
  }
  // Lets the prompt's reply run on its queue and then the main queue, however it ends.
  static void settleReplies() {
    // The condition never holds, so this always runs the main queue for the whole second. Any
    // report posted by then has been delivered before the caller checks.
    platform::MainQueue::shared()->runUntil([] { return false; }, platform::seconds(1));
  }
};

// `calls` is the full list of delegate reports expected after the reply, where empty means the
// prompt ends silently. `lockedOutBeforeTheReply` turns on a lock-out between opening the prompt
// and answering it.
TEST_F(BiometricScreen, EachPromptEndsInAtMostOneReport) {
  struct Case {
    const char* name;
    LABiometryType type;
    int systemVersion;
    BiometricAnswer answer;
    bool lockedOutBeforeTheReply;
    std::vector<std::string> calls;
  };
  const auto failure = BiometricAnswer::failure;
  // A face sensor on system 10 still reports FINGERPRINT. A plain user cancel or a failed match
  // reports nothing. A lock-out error reports biometricCancelled(NO). A success arriving after a
  // lock-out reports biometricConfirmed() with no type.
  const Case cases[] = {
      {"face id approves", LABiometryType::faceID, 17, BiometricAnswer::success(), false, {"biometricConfirmed(FACE3DMAP)"}},
      {"touch id approves", LABiometryType::touchID, 17, BiometricAnswer::success(), false, {"biometricConfirmed(FINGERPRINT)"}},
      {"before 11 every sensor is a fingerprint", LABiometryType::faceID, 10, BiometricAnswer::success(), false,
       {"biometricConfirmed(FINGERPRINT)"}},
      {"fallback button", LABiometryType::faceID, 17, failure(platform::LAErrorUserFallback), false, {"fallbackToPin()"}},
      // The user chose the PIN: no decline follows, though biometrics went away meanwhile.
      {"fallback button while biometrics went away", LABiometryType::touchID, 17, failure(platform::LAErrorUserFallback),
       true, {"fallbackToPin()"}},
      {"user cancels the prompt", LABiometryType::faceID, 17, failure(platform::LAErrorUserCancel), false, {}},
      {"no match, biometrics still there", LABiometryType::faceID, 17, failure(platform::LAErrorAuthenticationFailed),
       false, {}},
      {"too many failed matches", LABiometryType::faceID, 17, failure(platform::LAErrorBiometryLockout), false,
       {"biometricCancelled(NO)"}},
      {"system cancel after a lock-out", LABiometryType::touchID, 17, failure(platform::LAErrorSystemCancel), true,
       {"biometricCancelled(NO)"}},
      // The type is read off the prompt's own context when the report runs.
      {"success reported after a lock-out", LABiometryType::faceID, 17, BiometricAnswer::success(), true,
       {"biometricConfirmed()"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The simulation is shared static state, so each case starts from a reset.
    SimulatedBiometrics::reset();
    SimulatedBiometrics::setBiometryType(c.type);
    platform::ScopedOperatingSystemVersion version({c.systemVersion, 0, 0});
    delegate_->calls.clear();
    auto screen = presentScreen();

    // The title reads "Confirm with Face ID" exactly when the sensor is Face ID and the system
    // version is at least 11.
    ASSERT_EQ(screen->confirmButton()->currentTitle() == "Confirm with Face ID",
              c.type == LABiometryType::faceID && c.systemVersion >= 11);
    ASSERT_EQ(platform::tap(screen->confirmButton()), TapResult::delivered);
    const auto prompts = SimulatedBiometrics::openPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], (platform::BiometricPrompt{platform::LAPolicy::deviceOwnerAuthenticationWithBiometrics,
                                                     "Approve the payment", "Authenticate with PIN"}));
    // The lock-out is set after the prompt is open and before its answer, so it affects only how
    // the reply is reported.
    if (c.lockedOutBeforeTheReply) SimulatedBiometrics::setLockedOut(true);
    ASSERT_TRUE(SimulatedBiometrics::answerPrompt(c.answer));
    // Background work is idle but nothing has been reported yet. This proves that reports are
    // posted to the main queue and not delivered from the prompt's own queue.
    ASSERT_TRUE(platform::VirtualTime::waitForIdle());
    EXPECT_TRUE(delegate_->calls.empty()) << "reports wait for the main queue";
    settleReplies();
    EXPECT_EQ(delegate_->calls, c.calls);

    // Dismissing and settling leaves the root clear for the next case's presentation.
    screen_.root()->dismissViewControllerAnimated(false);
    ASSERT_TRUE(screen_.settle());
  }
}

// Without a sensor, or with nothing enrolled, the title falls back to Touch ID and the tap opens
// no prompt. In every case Cancel reports biometricCancelled(NO).
TEST_F(BiometricScreen, TheConfirmTitleFollowsTheDeviceAndWithoutBiometricsConfirmDoesNothing) {
  struct Case {
    const char* name;
    LABiometryType type;
    bool enrolled;
    int systemVersion;
    const char* title;
    bool prompts;
  };
  const Case cases[] = {
      {"face id", LABiometryType::faceID, true, 17, "Confirm with Face ID", true},
      {"touch id", LABiometryType::touchID, true, 17, "Confirm with Touch ID", true},
      {"face id before 11", LABiometryType::faceID, true, 10, "Confirm with Touch ID", true},
      {"no sensor", LABiometryType::none, true, 17, "Confirm with Touch ID", false},
      {"nothing enrolled", LABiometryType::faceID, false, 17, "Confirm with Touch ID", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedBiometrics::reset();
    SimulatedBiometrics::setBiometryType(c.type);
    SimulatedBiometrics::setEnrolled(c.enrolled);
    platform::ScopedOperatingSystemVersion version({c.systemVersion, 0, 0});
    delegate_->calls.clear();
    auto screen = presentScreen();
    EXPECT_EQ(screen->confirmButton()->currentTitle(), c.title);
    ASSERT_EQ(platform::tapButtonWithTitle(c.title), TapResult::delivered);
    // promptHistory counts every prompt ever opened since the reset, so it is zero here when
    // confirm did nothing.
    EXPECT_EQ(SimulatedBiometrics::promptHistory().size(), c.prompts ? 1u : 0u);
    settleReplies();
    // A tap alone, with or without a prompt, reports nothing to the delegate.
    EXPECT_TRUE(delegate_->calls.empty());
    ASSERT_EQ(platform::tapButtonWithTitle("Cancel"), TapResult::delivered);
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"biometricCancelled(NO)"}));
    screen_.root()->dismissViewControllerAnimated(false);
    ASSERT_TRUE(screen_.settle());
  }
}

// A prompt cancelled by the user leaves the button working. The second prompt is a new one, as the
// history of two shows.
TEST_F(BiometricScreen, ConfirmMayBePressedAgainAfterAPromptThatEndedWithoutAReport) {
  auto screen = presentScreen();
  ASSERT_EQ(platform::tap(screen->confirmButton()), TapResult::delivered);
  ASSERT_TRUE(SimulatedBiometrics::answerPrompt(BiometricAnswer::failure(platform::LAErrorUserCancel)));
  settleReplies();
  EXPECT_TRUE(delegate_->calls.empty());
  ASSERT_EQ(platform::tap(screen->confirmButton()), TapResult::delivered);
  ASSERT_TRUE(SimulatedBiometrics::answerPrompt(BiometricAnswer::success()));
  settleReplies();
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"biometricConfirmed(FACE3DMAP)"}));
  EXPECT_EQ(SimulatedBiometrics::promptHistory().size(), 2u);
}

// The screen is never presented. Loading its view and calling confirmAction opens the prompt
// directly. Once the block ends, no local pointer is left, yet `weak` survives until the reply has
// run.
TEST_F(BiometricScreen, AnOpenPromptKeepsTheScreenUntilItsReplyRan) {
  std::weak_ptr<QORBiometricAuthViewController> weak;
  {
    auto screen = QORBiometricAuthViewController::controllerWithTheme(nullptr, delegate_, qortest::sampleAuthData());
    screen->view();
    screen->confirmAction();
    weak = screen;
  }
  EXPECT_FALSE(weak.expired());
  ASSERT_TRUE(SimulatedBiometrics::answerPrompt(BiometricAnswer::success()));
  settleReplies();
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"biometricConfirmed(FACE3DMAP)"}));
  EXPECT_TRUE(weak.expired());
}

}  // namespace
