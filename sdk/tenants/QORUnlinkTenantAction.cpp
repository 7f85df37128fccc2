/*
 * Gives the unlink step its fixed parts: its type constant, the same tenant path the link and
 * update steps use, the tenant envelope and the plain tenant answer class. It builds its body from
 * the nonce source and the identifier source, both held weakly.
 */
#include "qor/sdk/tenants/QORUnlinkTenantAction.h"

#include "qor/common/actions/QORClientActionConstants.h"
#include "qor/sdk/tenants/QORTenantRequest.h"
#include "qor/sdk/tenants/QORTenantResponse.h"
#include "qor/sdk/tenants/QORUnlinkTenantRequestData.h"

namespace qor::inline v2 {

std::shared_ptr<QORUnlinkTenantAction> QORUnlinkTenantAction::create() {
  return std::shared_ptr<QORUnlinkTenantAction>(new QORUnlinkTenantAction());
}

std::optional<int64_t> QORUnlinkTenantAction::actionType() const { return QORClientActionTypeUnlinkTenant; }

std::optional<std::string> QORUnlinkTenantAction::urlPath() const { return std::string(QORClientActionPathLinkTenant); }

QORRequestClass QORUnlinkTenantAction::requestClass() const { return requestClassOf<QORTenantRequest>(); }

QORResponseClass QORUnlinkTenantAction::responseClass() const { return responseClassOf<QORTenantResponse>(); }

std::shared_ptr<QORBaseRequestData> QORUnlinkTenantAction::createRequestData() {
  auto nonceSource = dataSource().lock();
  // A released source gives nullopt, and the request data then makes no dictionary.
  auto valueSource = unlinkingCodeDataSource_.lock();
  return QORUnlinkTenantRequestData::create(nonceSource ? nonceSource->nonce() : std::nullopt,
                                            valueSource ? valueSource->fetchTenantId() : std::nullopt);
}

}  // namespace qor
