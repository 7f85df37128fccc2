/*
 * Holds a nonce and a tenant identifier, and turns them into the unlink body through the shared
 * tenant body helper.
 */
#include "qor/sdk/tenants/QORUnlinkTenantRequestData.h"

#include <string>

#include "qor/sdk/tenants/internal/TenantSupport.h"

namespace qor::inline v2 {

std::shared_ptr<QORUnlinkTenantRequestData> QORUnlinkTenantRequestData::create(platform::OptBytes nonce,
                                                                               std::optional<int64_t> tenantId) {
  return std::shared_ptr<QORUnlinkTenantRequestData>(new QORUnlinkTenantRequestData(std::move(nonce), tenantId));
}

std::optional<platform::Json> QORUnlinkTenantRequestData::requestDictionary() const {
  // The identifier is sent as decimal text: 1234 becomes "1234" and -5 becomes "-5". An absent
  // identifier stays nullopt, so the helper can refuse the whole body.
  return internal::tenantBody(*this, "tenantId",
                              tenantId_ ? std::optional<platform::Json>(std::to_string(*tenantId_)) : std::nullopt);
}

}  // namespace qor
