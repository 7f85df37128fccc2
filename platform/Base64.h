// Base64 of the platform's data object: the standard alphabet with '=' padding and no line breaks.
//
// Decoding skips every character outside the alphabet and '=' (blanks, line breaks, anything else).
// What remains must be whole groups of four; '=' may stand only as the last one or two characters of
// the last group ("xx==" or "xxx="), and nothing but skipped characters may follow it. Text that breaks
// these rules gives nullopt; the empty text gives empty bytes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qor/platform/Bytes.h"
#include "qor/platform/SecretBytes.h"

namespace platform::inline qor_v2 {

std::string base64Encode(std::span<const uint8_t> data);
OptBytes base64Decode(std::string_view text);
// The same for secrets (a key and its text): the result is written straight into wiped storage.
SecretBytes base64EncodeSecret(std::span<const uint8_t> data);
OptSecretBytes base64DecodeSecret(std::string_view text);

}  // namespace platform
