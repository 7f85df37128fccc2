// Request and record dictionaries are kept only when they hold exactly their expected members, so
// that a missing value never goes out as a shorter message.
#pragma once

#include <cstddef>
#include <optional>

#include "qor/platform/Json.h"

namespace qor::inline v2::internal {

template <class J>
std::optional<J> withExactCount(J dictionary, size_t count) {
  if (dictionary.size() != count) return std::nullopt;
  return dictionary;
}

}  // namespace qor::internal
