// The host app's own helpers, in a namespace and under a header name the SDK uses as well. Built
// with HOST_NAMES_EXACT they go as far as the SDK's own symbols (its inline namespace): the SDK's
// calls of these helpers must not reach them either.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#ifdef HOST_NAMES_EXACT
#define HOST_HELPERS_BEGIN namespace platform { inline namespace qor_v2 {
#define HOST_HELPERS_END } }
#else
#define HOST_HELPERS_BEGIN namespace platform {
#define HOST_HELPERS_END }
#endif

HOST_HELPERS_BEGIN

std::vector<uint8_t> base64Decode(std::string_view text);
std::string base64Encode(std::span<const uint8_t> bytes);
std::vector<uint8_t> base64DecodeSecret(std::string_view text);
bool isValidUtf8(std::string_view text);
std::string sanitizeUtf8(std::string_view text);

HOST_HELPERS_END
