/*
 * Fills the link answer's identifier from its opened body. No body leaves it unset; a body without
 * a usable "tenantId" sets 0.
 */
#include "qor/sdk/tenants/QORLinkTenantResponse.h"

#include "qor/common/request/DictionaryQOR.h"

namespace qor::inline v2 {

void QORLinkTenantResponse::setDecryptedBody(std::optional<platform::Json> body) {
  if (!body) return;
  tenantId_ = integerValueForKey(*body, "tenantId").value_or(0);
}

}  // namespace qor
