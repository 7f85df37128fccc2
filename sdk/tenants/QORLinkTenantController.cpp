/*
 * Runs a two-step tenant link. createActions wires a link action and an update action to this
 * controller, as their data sources and their delegate. The link answer supplies the identifier
 * that the update request sends. The finish hook joins both answers into one QORTenant for the
 * completion. Both actions are kept so that tenantId and the finish hook can read their responses.
 */
#include "qor/sdk/tenants/QORLinkTenantController.h"

#include "qor/sdk/enrollment/QOREnrollmentController.h"
#include "qor/sdk/tenants/QORLinkTenantResponse.h"
#include "qor/sdk/tenants/QORUpdateTenantResponse.h"

namespace qor::inline v2 {

std::shared_ptr<QORLinkTenantController> QORLinkTenantController::create(std::optional<std::string> linkingCode,
                                                                         Completion completion) {
  auto controller = std::shared_ptr<QORLinkTenantController>(
      new QORLinkTenantController(std::move(linkingCode), std::move(completion)));
  // Becoming its own delegate needs a shared_ptr to itself, so it happens after construction and
  // not in the constructor.
  controller->setDelegate(controller);
  return controller;
}

QORLinkTenantController::QORLinkTenantController(std::optional<std::string> linkingCode, Completion completion)
    : linkingCode_(std::move(linkingCode)), completionBlock_(std::move(completion)) {}

std::shared_ptr<QORLinkTenantAction> QORLinkTenantController::linkTenant() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return linkTenant_;
}

std::shared_ptr<QORUpdateTenantAction> QORLinkTenantController::updateTenant() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return updateTenant_;
}

std::optional<int64_t> QORLinkTenantController::tenantId() const {
  auto link = linkTenant();
  // This is nullopt before createActions, before the link step has answered, or when the answer
  // had no body. The update action reads it while building its request, so it sees an identifier
  // only once the link answer is in.
  auto answer = link ? std::dynamic_pointer_cast<QORLinkTenantResponse>(link->response()) : nullptr;
  return answer ? answer->tenantId() : std::nullopt;
}

bool QORLinkTenantController::isReadyForStart() { return QOREnrollmentController::isReadyForEnrollment(); }

QORLinkTenantController::Actions QORLinkTenantController::createActions() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  auto self = std::dynamic_pointer_cast<QORLinkTenantController>(shared_from_this());
  auto link = QORLinkTenantAction::create();
  link->setDataSource(self);
  link->setLinkingCodeDataSource(self);
  link->setDelegate(self);
  auto update = QORUpdateTenantAction::create();
  update->setDataSource(self);
  update->setTenantIdDataSource(self);
  update->setDelegate(self);
  // Each call replaces the kept actions, so the accessors and the finish hook read the latest
  // run's answers.
  linkTenant_ = link;
  updateTenant_ = update;
  return {link, update};
}

void QORLinkTenantController::clientActionControllerFinishedWithStatus(
    const std::shared_ptr<QORBaseClientActionController>&, QORStatus status) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  auto update = updateTenant();
  auto answer = update ? std::dynamic_pointer_cast<QORUpdateTenantResponse>(update->response()) : nullptr;
  // Name and theme come only from an update answer, and the identifier only from the link answer.
  // If the link succeeded and the update did not, the tenant still carries the linked identifier.
  auto tenant =
      QORTenant::create(answer ? answer->tenantName() : std::nullopt, tenantId(), answer ? answer->theme() : nullptr);
  // A copy: the completion may release this controller.
  if (auto completion = completionBlock_) completion(status, tenant);
}

}  // namespace qor
