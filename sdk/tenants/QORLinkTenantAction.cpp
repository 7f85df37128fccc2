/*
 * Gives the link step its fixed parts: its type constant, the tenant path, the tenant envelope and
 * the link answer class. It builds the request body from two weakly held sources, the nonce source
 * and the linking-code source.
 */
#include "qor/sdk/tenants/QORLinkTenantAction.h"

#include "qor/common/actions/QORClientActionConstants.h"
#include "qor/sdk/tenants/QORLinkTenantRequestData.h"
#include "qor/sdk/tenants/QORLinkTenantResponse.h"
#include "qor/sdk/tenants/QORTenantRequest.h"

namespace qor::inline v2 {

std::shared_ptr<QORLinkTenantAction> QORLinkTenantAction::create() {
  // The constructor is protected, which make_shared cannot reach, so the shared_ptr is built from
  // new.
  return std::shared_ptr<QORLinkTenantAction>(new QORLinkTenantAction());
}

std::optional<int64_t> QORLinkTenantAction::actionType() const { return QORClientActionTypeLinkTenant; }

std::optional<std::string> QORLinkTenantAction::urlPath() const { return std::string(QORClientActionPathLinkTenant); }

QORRequestClass QORLinkTenantAction::requestClass() const { return requestClassOf<QORTenantRequest>(); }

QORResponseClass QORLinkTenantAction::responseClass() const { return responseClassOf<QORLinkTenantResponse>(); }

std::shared_ptr<QORBaseRequestData> QORLinkTenantAction::createRequestData() {
  // Either source may already be released; a missing one gives nullopt, and the request data then
  // makes no dictionary instead of a partial body.
  auto nonceSource = dataSource().lock();
  auto valueSource = linkingCodeDataSource_.lock();
  return QORLinkTenantRequestData::create(nonceSource ? nonceSource->nonce() : std::nullopt,
                                          valueSource ? valueSource->linkCode() : std::nullopt);
}

}  // namespace qor
