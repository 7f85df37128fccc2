// The tenant bodies: exactly the nonce, the stored external identifier and one value.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "qor/common/request/QORBaseRequestData.h"
#include "qor/platform/Json.h"

namespace qor::inline v2::internal {

// {"nonceQOR", "appExternalId", <name>: value}; nullopt unless all three are there.
std::optional<platform::Json> tenantBody(const QORBaseRequestData& body, const char* name,
                                         std::optional<platform::Json> value);

}  // namespace qor::internal
