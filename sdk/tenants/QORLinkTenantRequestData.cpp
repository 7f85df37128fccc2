/*
 * Holds a nonce and a linking code, and turns them into the link body through the shared tenant
 * body helper.
 */
#include "qor/sdk/tenants/QORLinkTenantRequestData.h"

#include "qor/sdk/tenants/internal/TenantSupport.h"

namespace qor::inline v2 {

std::shared_ptr<QORLinkTenantRequestData> QORLinkTenantRequestData::create(platform::OptBytes nonce,
                                                                           std::optional<std::string> linkingCode) {
  return std::shared_ptr<QORLinkTenantRequestData>(
      new QORLinkTenantRequestData(std::move(nonce), std::move(linkingCode)));
}

std::optional<platform::Json> QORLinkTenantRequestData::requestDictionary() const {
  // An absent code is passed on as nullopt, not as an empty string, so the helper can refuse the
  // whole body.
  return internal::tenantBody(*this, "linkingCode",
                              linkingCode_ ? std::optional<platform::Json>(*linkingCode_) : std::nullopt);
}

}  // namespace qor
