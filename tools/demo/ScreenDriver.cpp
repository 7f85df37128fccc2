/*
 * Plays the user on the SDK's authorization screens. runUntil runs the main queue in short slices,
 * and each time it stops it answers whichever is waiting: a question from module_, an open
 * simulated biometric prompt, or a PIN, biometric or confirm screen on top. Answers come from the
 * console in interactive mode and from pin_ otherwise, and they are given by tapping the screen's
 * own buttons. answered_ keeps a screen from being answered twice, decision_ records the choice,
 * and a non-empty skipReason_ stops the loop.
 */
#include "tools/demo/ScreenDriver.h"

#include <algorithm>

#include "qor/platform/Queue.h"
#include "qor/platform/devices/SimulatedBiometrics.h"
#include "qor/platform/ui/Interaction.h"
#include "qor/platform/ui/ScreenText.h"
#include "qor/platform/ui/Window.h"
#include "tools/demo/Console.h"
#include "qor/ui/biometric/QORBiometricAuthViewController.h"
#include "qor/ui/confirm/QORCommitAuthViewController.h"
#include "qor/ui/pin/QORPinViewController.h"

namespace demo {

namespace {

using platform::TapResult;

void tapOrSay(const std::shared_ptr<platform::Control>& control, const std::string& what) {
  const TapResult result = platform::tap(control);
  // A tap that is not delivered is only reported, and the run goes on.
  if (result != TapResult::delivered) Console::line("  (tapping " + what + " did nothing: " + platform::tapResultName(result) + ")");
}

void showScreen() { Console::block(shownScreen()); }

}  // namespace

bool ScreenDriver::runUntil(const std::function<bool()>& done, platform::Duration timeout) {
  auto main = platform::MainQueue::shared();
  const auto deadline = platform::Clock::now() + timeout;
  auto promptOpen = [] { return !platform::SimulatedBiometrics::openPrompts().empty(); };
  auto moduleWaits = [this] { return module_ && module_->isWaitingForAnswer(); };
  while (!done()) {
    const auto now = platform::Clock::now();
    // Returns false on time-out, at the end of input or after a skip. It returns true only once
    // done holds.
    if (now >= deadline || Console::inputEnded() || !skipReason_.empty()) return false;
    // Slices are at most 0.5 s, or less when the deadline is nearer, so onTurn_ runs regularly and
    // the deadline and skip are checked between slices.
    main->runUntil([&] { return done() || promptOpen() || moduleWaits() || screenToAnswer(); },
                   std::min<platform::Duration>(platform::seconds(0.5), deadline - now));
    if (onTurn_) onTurn_();
    if (done()) break;
    // When several are waiting, the module's question goes first, then the biometric prompt, then
    // the screen on top. Only one of them is answered per turn.
    if (moduleWaits()) {
      // A failed answer that comes with a reason is recorded. The loop then ends at its next check
      // and returns false.
      if (!module_->answer() && !module_->skipReason().empty()) skipReason_ = module_->skipReason();
      ++answers_;
    } else if (promptOpen()) {
      answerBiometricPrompt();
      ++answers_;
    } else if (auto screen = screenToAnswer()) {
      answer(screen);
      ++answers_;
    }
  }
  return true;
}

// The screen on top, once it is fully shown and not yet answered.
std::shared_ptr<platform::ViewController> ScreenDriver::screenToAnswer() const {
  auto top = platform::topPresentedViewController();
  // A screen counts only once it has appeared, its window is not in a transition, and it is not
  // the one already answered.
  if (!top || top == answered_.lock() || !top->isAppeared()) return nullptr;
  auto window = top->window();
  if (!window || window->isTransitionInProgress()) return nullptr;
  const bool authorizationScreen = std::dynamic_pointer_cast<qor::QORPinViewController>(top) ||
                                   std::dynamic_pointer_cast<qor::QORBiometricAuthViewController>(top) ||
                                   std::dynamic_pointer_cast<qor::QORCommitAuthViewController>(top);
  return authorizationScreen ? top : nullptr;
}

void ScreenDriver::answer(const std::shared_ptr<platform::ViewController>& screen) {
  // The screen is marked before it is answered, so a screen that stays up, for example after input
  // ends, is not answered again.
  answered_ = screen;
  showScreen();
  if (std::dynamic_pointer_cast<qor::QORPinViewController>(screen)) {
    answerPin(screen);
  } else {
    answerApproval(screen, std::dynamic_pointer_cast<qor::QORBiometricAuthViewController>(screen) != nullptr);
  }
}

void ScreenDriver::answerPin(const std::shared_ptr<platform::ViewController>& screen) {
  auto pin = std::static_pointer_cast<qor::QORPinViewController>(screen);
  // The screen itself confirms a PIN of any length; the pad has as many slots as the PIN has digits.
  const size_t length = pin->pinArray().size();
  const std::string lengthText = std::to_string(length) + " digits";
  std::string digits = pin_;
  if (interactive_) {
    for (;;) {
      auto typed = Console::ask("Type the PIN on the pad above (" + lengthText + ", then Enter; c to cancel):");
      // When input ends, the screen is left as it is; runUntil then sees inputEnded and returns
      // false.
      if (!typed) return;
      const std::string text = normalized(*typed);
      if (text == "c" || text == "cancel") {
        decision_ = Decision::declined;
        Console::line("  tapping Cancel");
        tapOrSay(pin->cancelButton(), "Cancel");
        return;
      }
      // With a pad of 4 slots, "2580" is accepted, while "258" or "25a0" makes the prompt ask
      // again.
      if (isDigits(text) && text.size() == length) {
        digits = text;
        break;
      }
      Console::line("  the pad takes exactly " + lengthText + " (0-9): type them again, or c to cancel");
    }
  } else if (!isDigits(digits) || digits.size() != length) {
    // Never answered for the user: a Cancel would send the server a decline nobody made.
    skipReason_ = "the pad takes " + lengthText + ", --pin has " + std::to_string(digits.size()) +
                  "; the screen is left unanswered";
    return;
  }
  for (char digit : digits) {
    // Each key is found by its title, because the pad's layout is shuffled.
    tapOrSay(platform::findButtonWithTitle(pin->keyboard(), std::string(1, digit)), std::string("key ") + digit);
  }
  Console::line("  typed " + std::string(digits.size(), '*') + " on the shuffled pad");
  decision_ = Decision::approvedByPin;
  tapOrSay(pin->confirmButton(), "Confirm");
}

void ScreenDriver::answerApproval(const std::shared_ptr<platform::ViewController>& screen, bool biometric) {
  auto approval = std::static_pointer_cast<qor::QORApprovalViewController>(screen);
  bool approve = true;
  if (interactive_) {
    auto choice = Console::choose(
        biometric ? "[a]pprove with the simulated biometric device, or [d]ecline:" : "[a]pprove or [d]ecline:",
        {{"a", "approve"}, {"d", "decline"}});
    if (!choice) return;
    approve = *choice == "a";
  }
  // Declining wins over the kind of screen. An approval is recorded as biometric or confirm
  // depending on which screen it came from.
  decision_ = !approve ? Decision::declined : biometric ? Decision::approvedByBiometrics : Decision::approvedByConfirm;
  Console::line(approve ? "  tapping the confirm button" : "  tapping Cancel");
  tapOrSay(approve ? approval->confirmButton() : approval->cancelButton(), approve ? "confirm" : "Cancel");
}

void ScreenDriver::answerBiometricPrompt() {
  showScreen();
  std::string choice = "r";
  if (interactive_) {
    auto chosen = Console::choose(
        "The simulated device: [r]ecognised, [n]ot recognised, [p] Authenticate with PIN, [c]ancel:",
        {{"r", "recognised"}, {"n", "not recognised"}, {"p", "pin"}, {"c", "cancel"}});
    if (!chosen) return;
    choice = *chosen;
  } else {
    Console::line("  the simulated device recognises the face");
  }
  // "r" is both the scripted answer and the default. The choices "n", "p" and "c" each map to a
  // different LAError failure.
  platform::BiometricAnswer answer = platform::BiometricAnswer::success();
  if (choice == "n") answer = platform::BiometricAnswer::failure(platform::LAErrorAuthenticationFailed);
  if (choice == "p") answer = platform::BiometricAnswer::failure(platform::LAErrorUserFallback);
  if (choice == "c") answer = platform::BiometricAnswer::failure(platform::LAErrorUserCancel);
  platform::SimulatedBiometrics::answerPrompt(answer);
  if (choice == "p") {
    fellBackToPin_ = true;
    decision_ = Decision::none;  // the PIN screen that follows decides
    Console::line("  the prompt falls back to the PIN");
  }
  // Without a match, or when the prompt was cancelled, the screen stays for another try.
  if (choice == "n" || choice == "c") {
    decision_ = Decision::none;
    Console::line(choice == "n" ? "  the simulated device does not recognise the face: the screen stays for another try"
                                : "  the prompt is cancelled: the screen stays for another try");
    // Clearing answered_ lets the biometric screen that stays on top be answered again on a later
    // turn.
    answered_.reset();
  }
}

}  // namespace demo
