// The host app's own helpers, in a namespace and under a header name the SDK uses as well.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::vector<uint8_t> base64Decode(std::string_view text);
std::string base64Encode(const std::vector<uint8_t>& bytes);

}  // namespace platform
