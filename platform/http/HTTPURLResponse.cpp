/*
 * Finds a response field by a scan in server order, comparing names without regard to case, so the
 * first of repeated fields wins.
 */
#include "qor/platform/http/HTTPURLResponse.h"

#include "qor/platform/http/HTTPFieldName.h"

namespace platform::inline qor_v2 {

std::optional<std::string> HTTPURLResponse::valueForHTTPHeaderField(std::string_view name) const {
  for (const auto& [field, value] : headerFields) {
    if (fieldNamesEqual(field, name)) return value;
  }
  return std::nullopt;
}

}  // namespace platform
