/*
 * Base64 helpers that pass nil straight through and otherwise call the platform's Base64 routines.
 * Plain data goes through base64Encode and base64Decode, while secrets go through their own secret
 * routines, so they never pass through the plain overloads.
 */
#include "qor/common/crypto/QORCryptUtilsB64.h"

#include <string_view>

#include "qor/platform/Base64.h"

namespace qor::inline v2 {

std::optional<std::string> QORCryptUtilsB64::encodeDataToString(const platform::OptBytes& data) {
  if (!data) return std::nullopt;
  return platform::base64Encode(*data);
}

platform::OptBytes QORCryptUtilsB64::encodeData(const platform::OptBytes& data) {
  if (!data) return std::nullopt;
  // The Base64 characters become the bytes of the result, so decodeData can read them back.
  return platform::bytesFromString(platform::base64Encode(*data));
}

std::optional<std::string> QORCryptUtilsB64::encodeString(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return platform::base64Encode(platform::bytesFromString(*text));
}

platform::OptBytes QORCryptUtilsB64::decodeString(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return platform::base64Decode(*text);
}

platform::OptBytes QORCryptUtilsB64::decodeData(const platform::OptBytes& data) {
  if (!data) return std::nullopt;
  // The bytes are viewed as characters through a string_view, with no copy, and decoded as text.
  return platform::base64Decode(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

platform::OptSecretBytes QORCryptUtilsB64::encodeSecret(const platform::OptSecretBytes& data) {
  if (!data) return std::nullopt;
  return platform::base64EncodeSecret(data->exposeSecret());
}

// The text side of the secret is decoded by the platform's secret decoder, never by base64Decode.
platform::OptSecretBytes QORCryptUtilsB64::decodeSecret(const platform::OptSecretBytes& text) {
  if (!text) return std::nullopt;
  return platform::base64DecodeSecret(text->exposeSecretText());
}

}  // namespace qor
