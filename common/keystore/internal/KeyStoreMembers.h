// Members of the key store's JSON records: Base64 texts of keys and bytes that may be missing. The
// records carry the client's private key and the store's session key, so they are SecretJson and
// the keys' texts are made and read in wiped storage only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "qor/common/crypto/QORCryptUtilsAsymmetric.h"
#include "qor/common/crypto/QORCryptUtilsB64.h"
#include "qor/platform/Base64.h"
#include "qor/platform/Json.h"

namespace qor::inline v2::keystore {

// Puts the Base64 text of the bytes under the key; nothing when there are no bytes.
inline void putBase64(platform::SecretJson& record, const char* key, const platform::OptBytes& bytes) {
  if (auto text = QORCryptUtilsB64::encodeDataToString(bytes)) record[key] = platform::WipedString(text->begin(), text->end());
}

inline void putKey(platform::SecretJson& record, const char* key, const std::shared_ptr<QORSecretKey>& secretKey) {
  if (!secretKey || !secretKey->hasData()) return;
  const auto text = platform::base64EncodeSecret(*secretKey->exposeSecret());
  record[key] = platform::WipedString(text.exposeSecretText());
}

// A text member; missing when the record has none or it is of another type.
inline std::optional<std::string> textMember(const std::optional<platform::SecretJson>& record, const char* key) {
  const platform::SecretJson* value = record ? platform::member(*record, key) : nullptr;
  if (!value || !value->is_string()) return std::nullopt;
  const auto& text = value->get_ref<const platform::WipedString&>();
  return std::string(text.begin(), text.end());
}

// Always a key object; its bytes are nil when the member is missing, not text or not Base64.
inline std::shared_ptr<QORSecretKey> keyMember(const std::optional<platform::SecretJson>& record, const char* key) {
  return QORCryptUtilsAsymmetric::restoreSecretKeyFromBase64(record ? platform::secretStringMember(*record, key)
                                                                    : std::nullopt);
}

}  // namespace qor::keystore
