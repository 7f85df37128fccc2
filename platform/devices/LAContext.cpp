/*
 * Answers each context from SimulatedBiometrics. canEvaluatePolicy stores the device's biometry
 * kind and reports the evaluation error. evaluatePolicy either posts a refusal to the background
 * queue or hands the prompt, with the context's current fallback title, to the simulated device.
 */
#include "qor/platform/devices/LAContext.h"

#include "qor/platform/Queue.h"
#include "qor/platform/SystemLog.h"
#include "qor/platform/devices/SimulatedBiometrics.h"

namespace platform::inline qor_v2 {

std::shared_ptr<LAContext> LAContext::create() { return std::shared_ptr<LAContext>(new LAContext); }

bool LAContext::canEvaluatePolicy(LAPolicy policy, std::optional<Error>* error) {
  // Stored before the check, so biometryType is set even when the policy is refused.
  biometryType_ = SimulatedBiometrics::biometryType();
  auto why = SimulatedBiometrics::evaluationError(policy);
  if (error) *error = why;
  return !why;
}

std::optional<std::string> LAContext::localizedFallbackTitle() const {
  std::lock_guard lock(mutex_);
  return fallbackTitle_;
}

void LAContext::setLocalizedFallbackTitle(std::optional<std::string> title) {
  std::lock_guard lock(mutex_);
  fallbackTitle_ = std::move(title);
}

void LAContext::evaluatePolicy(LAPolicy policy, const std::string& localizedReason, Reply reply) {
  // Without a reply nothing is asked, so no prompt is opened or added to the history.
  if (!reply) return;
  std::optional<Error> refusal;
  if (localizedReason.empty()) {
    systemLog(LogLevel::warning, "The biometric prompt needs a reason to show; refused");
    refusal = Error::make(LAErrorDomain, LAErrorSystemCancel);
  } else {
    refusal = SimulatedBiometrics::evaluationError(policy);
  }
  if (refusal) {
    BackgroundQueue::global()->post([reply = std::move(reply), refusal] { reply(false, refusal); });
    return;
  }
  SimulatedBiometrics::openPrompt(BiometricPrompt{policy, localizedReason, localizedFallbackTitle()}, std::move(reply));
}

}  // namespace platform
