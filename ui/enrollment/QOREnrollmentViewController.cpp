/*
 * Runs one enrollment per start, begun on appearance or by startInvisibly. selfWhileRunning_ keeps
 * the screen alive until the status arrives. The report then closes a shown screen, calls the
 * completion once and drops both references to itself.
 */
#include "qor/ui/enrollment/QOREnrollmentViewController.h"

#include <utility>

namespace qor::inline v2 {

std::string QOREnrollmentViewController::className() const { return kClassName; }

std::shared_ptr<QOREnrollmentViewController> QOREnrollmentViewController::self() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return std::static_pointer_cast<QOREnrollmentViewController>(shared_from_this());
}

void QOREnrollmentViewController::viewWillAppear(bool animated) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  platform::ViewController::viewWillAppear(animated);
  startRunIfIdle();
}

void QOREnrollmentViewController::viewDidAppear(bool animated) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  platform::ViewController::viewDidAppear(animated);
  // The flag is cleared as it is read, so only the first appearance after a deferred dismissal
  // closes the screen.
  if (std::exchange(dismissWhenShown_, false)) dismissSelf();
}

void QOREnrollmentViewController::startInvisibly() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // A set strongSelf_ marks the run as invisible, so the report skips the dismissal.
  strongSelf_ = self();
  startRunIfIdle();
}

void QOREnrollmentViewController::startRunIfIdle() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // selfWhileRunning_ is set before start, because a controller that reports synchronously resets
  // it from inside start.
  if (selfWhileRunning_ || !enrollmentController_) return;
  selfWhileRunning_ = self();
  // The controller may report before start returns.
  auto controller = enrollmentController_;
  controller->start();
}

void QOREnrollmentViewController::clientActionControllerFinishedWithStatus(
    const std::shared_ptr<QORBaseClientActionController>&, QORStatus status) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Resetting strongSelf_ and selfWhileRunning_ below may drop the last owners, so this reference
  // keeps the object alive until the method returns.
  const auto keepAlive = self();
  if (!strongSelf_) dismissSelf();
  // Emptying completion_ before the call means a second report, or one made from inside the
  // completion, finds nothing to call.
  if (auto completion = std::exchange(completion_, {})) completion(status);
  strongSelf_.reset();
  selfWhileRunning_.reset();
}

void QOREnrollmentViewController::dismissSelf() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // A dismissal asked for during the presentation would be refused by the platform and lost.
  if (isBeingPresented()) {
    dismissWhenShown_ = true;
    return;
  }
  // Dismissal happens only when the screen is presented and not already leaving, and it is not
  // animated.
  if (presentingViewController() && !isBeingDismissed()) dismissViewControllerAnimated(false);
}

bool QOREnrollmentViewController::setOutlet(std::string_view name, const std::shared_ptr<platform::Responder>& object) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return bindOutlet(name, object, "activityIndicator", activityIndicator_) ||
         platform::ViewController::setOutlet(name, object);
}

}  // namespace qor
