/*
 * Keeps header fields in an ordered list searched linearly with the case-insensitive name
 * comparison. Each method validates the name and value before touching the list, so a refused call
 * leaves it as it was.
 */
#include "qor/platform/URLRequest.h"

#include <algorithm>

#include "qor/platform/http/HTTPFieldName.h"

namespace platform::inline qor_v2 {
namespace {


// Templated on the container, so the const list in value() yields a const iterator and the mutable
// one elsewhere a mutable iterator.
template <class Fields>
auto findField(Fields& fields, std::string_view name) {
  return std::find_if(fields.begin(), fields.end(),
                      [&](const auto& entry) { return fieldNamesEqual(entry.first, name); });
}

}  // namespace

bool URLRequest::setValue(const std::optional<std::string>& value, std::string_view field) {
  if (!isHTTPToken(field) || (value && !isSafeFieldValue(*value))) return false;
  auto it = findField(fields_, field);
  if (!value) {
    if (it != fields_.end()) fields_.erase(it);
  } else if (it != fields_.end()) {
    it->second = *value;
  } else {
    fields_.emplace_back(std::string(field), *value);
  }
  return true;
}

bool URLRequest::addValue(std::string_view value, std::string_view field) {
  if (!isHTTPToken(field) || !isSafeFieldValue(value)) return false;
  if (auto it = findField(fields_, field); it != fields_.end()) {
    it->second.append(",").append(value);
  } else {
    fields_.emplace_back(std::string(field), std::string(value));
  }
  return true;
}

std::optional<std::string> URLRequest::value(std::string_view field) const {
  auto it = findField(fields_, field);
  if (it == fields_.end()) return std::nullopt;
  return it->second;
}

bool URLRequest::setAllHTTPHeaderFields(const HTTPHeaderFields& fields) {
  fields_.clear();
  bool allTaken = true;
  // setValue comes before the && so that every entry is still tried after a refusal; the old
  // fields are already cleared when one is refused.
  for (const auto& [name, value] : fields) allTaken = setValue(value, name) && allTaken;
  return allTaken;
}

}  // namespace platform
