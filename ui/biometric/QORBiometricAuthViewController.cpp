/*
 * Names the device's kind of biometry, titles the confirm button from it, and runs the system
 * biometric prompt, turning its reply into at most one delegate call. confirmAction makes a
 * context with the PIN fallback title and starts the prompt with the auth data's reason text, or
 * an empty reason when there is none. The reply is classified into a PromptOutcome on whatever
 * queue it arrives on. The outcome and the prompt's context are then posted to the main queue,
 * where reportPrompt locks the weak delegate and makes the matching call. The reply holds a shared
 * pointer to the screen, so the screen outlives the prompt.
 */
#include "qor/ui/biometric/QORBiometricAuthViewController.h"

#include "qor/platform/OSVersion.h"
#include "qor/platform/Queue.h"

namespace qor::inline v2 {
namespace {

constexpr auto kBiometricPolicy = platform::LAPolicy::deviceOwnerAuthenticationWithBiometrics;

}  // namespace

std::string QORBiometricAuthViewController::className() const { return kClassName; }

void QORBiometricAuthViewController::setupConfirmationButton() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // A new context is asked on each call; both "" (no biometry) and fingerprint give the Touch ID
  // title.
  const bool face = biometricTypeWithContext(platform::LAContext::create()) == kFaceType;
  if (auto button = confirmButton()) button->setTitle(face ? kConfirmWithFaceIdTitle : kConfirmWithTouchIdTitle);
}

std::string QORBiometricAuthViewController::biometricTypeWithContext(const std::shared_ptr<platform::LAContext>& context) {
  if (!context || !context->canEvaluatePolicy(kBiometricPolicy)) return "";
  // Before system version 11, biometryType is not read, so any device that can evaluate the policy
  // reports a fingerprint.
  if (!platform::isOperatingSystemAtLeast({11, 0, 0})) return kFingerprintType;
  switch (context->biometryType()) {
    case platform::LABiometryType::none:
      return "";
    case platform::LABiometryType::faceID:
      return kFaceType;
    // Covers Touch ID and any other biometry type the platform adds.
    default:
      return kFingerprintType;
  }
}

bool QORBiometricAuthViewController::isBiometryAvailable() {
  return platform::LAContext::create()->canEvaluatePolicy(kBiometricPolicy);
}

void QORBiometricAuthViewController::confirmAction() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  auto context = platform::LAContext::create();
  context->setLocalizedFallbackTitle(kFallbackTitle);
  const auto data = authData();
  const auto reason = data ? data->biometricAlertReasonText() : std::nullopt;
  // When biometrics are unavailable, no prompt opens and nothing is reported; the context made
  // above is simply dropped.
  if (!isBiometryAvailable()) return;
  // shared_from_this needs the screen to be owned by a shared_ptr, which the factory provides.
  auto self = std::static_pointer_cast<QORBiometricAuthViewController>(shared_from_this());
  context->evaluatePolicy(
      kBiometricPolicy, reason ? reason->string() : std::string(),
      [self, context](bool success, const std::optional<platform::Error>& error) mutable {
        // Checked in this order, a fallback error wins even over success. A failure while
        // biometrics stay available remains none, for example a failed match the user can retry.
        PromptOutcome outcome = PromptOutcome::none;
        if (error && error->code == platform::LAErrorUserFallback) {
          outcome = PromptOutcome::fallback;
        } else if (success) {
          outcome = PromptOutcome::confirmed;
        } else if (!isBiometryAvailable()) {
          outcome = PromptOutcome::cancelled;
        }
        // Moved along, so that the screen is let go on the main queue, never on the reply's.
        platform::MainQueue::shared()->post([self = std::move(self), context = std::move(context), outcome] {
          // The prompt's own context is passed on, so a confirmation reports the type that this
          // context read.
          self->reportPrompt(outcome, context);
        });
      });
}

void QORBiometricAuthViewController::reportPrompt(PromptOutcome outcome,
                                                  const std::shared_ptr<platform::LAContext>& context) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // If the delegate has gone, the outcome is dropped.
  auto delegate = delegate_.lock();
  if (!delegate) return;
  switch (outcome) {
    case PromptOutcome::fallback:
      delegate->fallbackToPin();
      break;
    case PromptOutcome::confirmed:
      // This can be "" if the context can no longer evaluate the policy by now.
      delegate->biometricAuthViewControllerConfirmedWithType(biometricTypeWithContext(context));
      break;
    case PromptOutcome::cancelled:
      delegate->biometricAuthViewControllerCancelledWithTimeout(false);
      break;
    case PromptOutcome::none:
      break;
  }
}

void QORBiometricAuthViewController::cancelAction() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (auto delegate = delegate_.lock()) delegate->biometricAuthViewControllerCancelledWithTimeout(false);
}

platform::ActionHandler QORBiometricAuthViewController::actionNamed(std::string_view name) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Each recognised name binds to this screen's method; other names are resolved by the base
  // screen.
  if (name == "confirmAction") return [this](platform::Control*) { confirmAction(); };
  if (name == "cancelAction") return [this](platform::Control*) { cancelAction(); };
  return QORApprovalViewController::actionNamed(name);
}

}  // namespace qor

