/*
 * Turns the confirm screen's button taps into delegate calls. actionNamed maps action names to
 * handlers. Confirm and cancel lock the weak delegate and pass the screen as a shared pointer from
 * self(), and a tap does nothing if the delegate is gone.
 */
#include "qor/ui/confirm/QORCommitAuthViewController.h"

namespace qor::inline v2 {

std::string QORCommitAuthViewController::className() const { return kClassName; }

std::shared_ptr<QORCommitAuthViewController> QORCommitAuthViewController::self() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // This is valid only while the screen is owned by a shared_ptr, as the factory makes it.
  return std::static_pointer_cast<QORCommitAuthViewController>(shared_from_this());
}

void QORCommitAuthViewController::confirmAction() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (auto delegate = delegate_.lock()) delegate->commitAuthViewControllerConfirmed(self());
}

void QORCommitAuthViewController::cancelAction() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (auto delegate = delegate_.lock()) delegate->commitAuthViewControllerCancelled(self(), false);
}

platform::ActionHandler QORCommitAuthViewController::actionNamed(std::string_view name) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (name == "confirmAction") return [this](platform::Control*) { confirmAction(); };
  if (name == "cancelAction") return [this](platform::Control*) { cancelAction(); };
  // The payment details tap is accepted but calls an empty method.
  if (name == "paymentDetailsAction") return [this](platform::Control*) { paymentDetailsAction(); };
  return QORApprovalViewController::actionNamed(name);
}

}  // namespace qor
