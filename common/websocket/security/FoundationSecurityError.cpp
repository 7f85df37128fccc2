/*
 * Bridges to a platform error coded by the case position, with no user info.
 */
#include "qor/common/websocket/security/FoundationSecurityError.h"

namespace qor::inline v2 {

platform::Error FoundationSecurityError::bridged() const {
  return platform::Error::make("qor.FoundationSecurityError", static_cast<int64_t>(kind_));
}

}  // namespace qor
