// Plays the user on the native authorization screens: every PIN, biometric or confirm screen that
// comes on top of the key window is shown as text and answered through the platform's tap helpers,
// from a script or by the person at the terminal (who types the PIN on the shown pad, approves or
// declines, and says what the simulated biometric device recognises). A transaction that the
// cross-platform module shows is answered through the module.
//
// Main queue: it runs the main queue itself, between its answers.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "qor/platform/Clock.h"
#include "qor/platform/ui/ViewController.h"
#include "tools/demo/TextModule.h"

namespace demo {

class ScreenDriver {
 public:
  // What the user last did on a native screen; approving on the biometric screen counts once the
  // simulated device recognised the face.
  enum class Decision { none, approvedByConfirm, approvedByPin, approvedByBiometrics, declined };

  // The scripted user types `pin` and approves every screen (and the simulated biometric device
  // recognises the face).
  ScreenDriver(bool interactive, std::string pin) : interactive_(interactive), pin_(std::move(pin)) {}

  // Runs the main queue until `done` answers true, answering each screen as it comes; false after the
  // time-out, when the person's input has ended, or when a screen was skipped (`skipReason`).
  bool runUntil(const std::function<bool()>& done, platform::Duration timeout);
  void setModule(std::shared_ptr<TextModule> module) { module_ = std::move(module); }
  // Called between turns of the main queue (the demo shows the system log there).
  void setOnTurn(std::function<void()> onTurn) { onTurn_ = std::move(onTurn); }

  Decision decision() const { return decision_; }
  // The biometric prompt fell back to the PIN (its "Authenticate with PIN").
  bool fellBackToPin() const { return fellBackToPin_; }
  // Why the script left a screen unanswered (a --pin the pad cannot take), or empty.
  const std::string& skipReason() const { return skipReason_; }
  // Screens and prompts answered so far: a wait for the server starts again after each.
  size_t answers() const { return answers_; }
  void forgetDecision() {
    decision_ = Decision::none;
    fellBackToPin_ = false;
    skipReason_.clear();
  }

 private:
  std::shared_ptr<platform::ViewController> screenToAnswer() const;
  void answer(const std::shared_ptr<platform::ViewController>& screen);
  void answerPin(const std::shared_ptr<platform::ViewController>& screen);
  void answerApproval(const std::shared_ptr<platform::ViewController>& screen, bool biometric);
  void answerBiometricPrompt();

  const bool interactive_;
  const std::string pin_;
  std::shared_ptr<TextModule> module_;
  std::function<void()> onTurn_;
  std::weak_ptr<platform::ViewController> answered_;
  Decision decision_ = Decision::none;
  bool fellBackToPin_ = false;
  std::string skipReason_;
  size_t answers_ = 0;
};

}  // namespace demo
