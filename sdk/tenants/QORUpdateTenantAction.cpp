/*
 * Gives the update step its fixed parts: its type constant, the tenant path, the tenant envelope
 * and the update answer class. It builds its body from the nonce source and the identifier source,
 * both held weakly. In the link flow the identifier source is the link controller, whose value
 * comes from the link answer.
 */
#include "qor/sdk/tenants/QORUpdateTenantAction.h"

#include "qor/common/actions/QORClientActionConstants.h"
#include "qor/sdk/tenants/QORTenantRequest.h"
#include "qor/sdk/tenants/QORUpdateTenantRequestData.h"
#include "qor/sdk/tenants/QORUpdateTenantResponse.h"

namespace qor::inline v2 {

std::shared_ptr<QORUpdateTenantAction> QORUpdateTenantAction::create() {
  return std::shared_ptr<QORUpdateTenantAction>(new QORUpdateTenantAction());
}

std::optional<int64_t> QORUpdateTenantAction::actionType() const { return QORClientActionTypeUpdateTenant; }

std::optional<std::string> QORUpdateTenantAction::urlPath() const { return std::string(QORClientActionPathLinkTenant); }

QORRequestClass QORUpdateTenantAction::requestClass() const { return requestClassOf<QORTenantRequest>(); }

QORResponseClass QORUpdateTenantAction::responseClass() const { return responseClassOf<QORUpdateTenantResponse>(); }

std::shared_ptr<QORBaseRequestData> QORUpdateTenantAction::createRequestData() {
  auto nonceSource = dataSource().lock();
  auto valueSource = tenantIdDataSource_.lock();
  // A released source gives nullopt, and the request data then makes no dictionary.
  return QORUpdateTenantRequestData::create(nonceSource ? nonceSource->nonce() : std::nullopt,
                                            valueSource ? valueSource->tenantId() : std::nullopt);
}

}  // namespace qor
