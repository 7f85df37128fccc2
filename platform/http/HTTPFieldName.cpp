/*
 * All three comparisons fold case through the same ASCII-only lower, so equality, lowercasing and
 * ordering agree with one another. The other helpers check tokens and field values byte by byte.
 */
#include "qor/platform/http/HTTPFieldName.h"

#include <algorithm>
#include <cstring>

namespace platform::inline qor_v2 {

namespace {
// Only 'A' to 'Z' are mapped; every other byte, including those at or above 0x80, is left as it
// is.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool fieldNamesEqual(std::string_view a, std::string_view b) {
  // The size check must come first: three-argument std::equal reads as many bytes of b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string lowercasedASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

bool FieldNameLess::operator()(std::string_view a, std::string_view b) const {
  // Agrees with fieldNamesEqual, so a map keyed this way treats "Host" and "host" as one key.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return lower(x) < lower(y); });
}

bool isHTTPToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
  });
}

bool isSafeFieldValue(std::string_view value) {
  // The explicit length of 3 keeps the NUL in the set.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string_view trimOWS(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // For example, " \tab c " becomes "ab c", and all-blank text becomes empty.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace platform
