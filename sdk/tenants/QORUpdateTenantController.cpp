/*
 * Runs a single update step for a known identifier. createActions wires one update action to this
 * controller as its nonce source, its identifier source and its delegate. The finish hook builds a
 * QORTenant from the given identifier and the answer's name and theme. Start needs an enrolled
 * device, and the controller names not-enrolled as its possible error status.
 */
#include "qor/sdk/tenants/QORUpdateTenantController.h"

#include "qor/sdk/enrollment/QOREnrollmentController.h"
#include "qor/sdk/tenants/QORUpdateTenantResponse.h"

namespace qor::inline v2 {

std::shared_ptr<QORUpdateTenantController> QORUpdateTenantController::create(std::optional<int64_t> tenantId,
                                                                             Completion completion) {
  auto controller =
      std::shared_ptr<QORUpdateTenantController>(new QORUpdateTenantController(tenantId, std::move(completion)));
  // Becoming its own delegate needs a shared_ptr to itself, so it happens after construction.
  controller->setDelegate(controller);
  return controller;
}

QORUpdateTenantController::QORUpdateTenantController(std::optional<int64_t> tenantId, Completion completion)
    : tenantId_(tenantId), completionBlock_(std::move(completion)) {}

bool QORUpdateTenantController::isReadyForStart() { return QOREnrollmentController::isEnrolled(); }

std::shared_ptr<QORUpdateTenantAction> QORUpdateTenantController::updateTenant() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return updateTenant_;
}

QORUpdateTenantController::Actions QORUpdateTenantController::createActions() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  auto self = std::dynamic_pointer_cast<QORUpdateTenantController>(shared_from_this());
  auto update = QORUpdateTenantAction::create();
  update->setDataSource(self);
  update->setTenantIdDataSource(self);
  update->setDelegate(self);
  // Kept so that the finish hook reads this run's answer; a new run replaces it.
  updateTenant_ = update;
  return {update};
}

void QORUpdateTenantController::clientActionControllerFinishedWithStatus(
    const std::shared_ptr<QORBaseClientActionController>&, QORStatus status) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  auto update = updateTenant();
  auto answer = update ? std::dynamic_pointer_cast<QORUpdateTenantResponse>(update->response()) : nullptr;
  // Unlike the link flow, the identifier is the one given to create, so it is present even when
  // the step failed. Name and theme stay absent unless the response is an update answer.
  auto tenant =
      QORTenant::create(answer ? answer->tenantName() : std::nullopt, tenantId_, answer ? answer->theme() : nullptr);
  // A copy: the completion may release this controller.
  if (auto completion = completionBlock_) completion(status, tenant);
}

}  // namespace qor
