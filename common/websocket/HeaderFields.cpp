/*
 * Looks up a header field by name, ignoring letter case, by scanning the map in key order.
 */
#include "qor/common/websocket/HeaderFields.h"

#include "qor/platform/http/HTTPFieldName.h"

namespace qor::inline v2 {

std::optional<std::string> findHeaderField(const HeaderFields& fields, std::string_view name) {
  for (const auto& [key, value] : fields) {
    // Map order is byte order, so when "Content-Type" and "content-type" are both present, the
    // uppercase one comes first and its value wins.
    if (platform::fieldNamesEqual(key, name)) return value;
  }
  return std::nullopt;
}

}  // namespace qor
