/*
 * Runs a single unlink step. createActions wires one unlink action to this controller as its nonce
 * source, its identifier source and its delegate. The finish hook hands the completion the run's
 * status and the identifier the controller was created with. Start needs an enrolled device, and
 * the controller names not-enrolled as its possible error status.
 */
#include "qor/sdk/tenants/QORUnlinkTenantController.h"

#include "qor/sdk/enrollment/QOREnrollmentController.h"
namespace qor::inline v2 {

std::shared_ptr<QORUnlinkTenantController> QORUnlinkTenantController::create(std::optional<int64_t> tenantId,
                                                                             Completion completion) {
  auto controller =
      std::shared_ptr<QORUnlinkTenantController>(new QORUnlinkTenantController(tenantId, std::move(completion)));
  // Becoming its own delegate needs a shared_ptr to itself, so it happens after construction.
  controller->setDelegate(controller);
  return controller;
}

QORUnlinkTenantController::QORUnlinkTenantController(std::optional<int64_t> tenantId, Completion completion)
    : tenantId_(tenantId), completionBlock_(std::move(completion)) {}

bool QORUnlinkTenantController::isReadyForStart() { return QOREnrollmentController::isEnrolled(); }

std::shared_ptr<QORUnlinkTenantAction> QORUnlinkTenantController::unlinkTenant() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return unlinkTenant_;
}

QORUnlinkTenantController::Actions QORUnlinkTenantController::createActions() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // The cast succeeds because this object is a QORUnlinkTenantController. The action then reads
  // the identifier through fetchTenantId.
  auto self = std::dynamic_pointer_cast<QORUnlinkTenantController>(shared_from_this());
  auto unlink = QORUnlinkTenantAction::create();
  unlink->setDataSource(self);
  unlink->setUnlinkingCodeDataSource(self);
  unlink->setDelegate(self);
  // Kept so that unlinkTenant returns this run's action; a new run replaces it.
  unlinkTenant_ = unlink;
  return {unlink};
}

void QORUnlinkTenantController::clientActionControllerFinishedWithStatus(
    const std::shared_ptr<QORBaseClientActionController>&, QORStatus status) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // A copy: the completion may release this controller.
  if (auto completion = completionBlock_) completion(status, tenantId_);
}

}  // namespace qor
