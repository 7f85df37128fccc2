/*
 * Turns the user's answer into a record's Base64 value, either plain or sealed with a fresh nonce
 * under a key. Every plaintext form is kept in secret storage, and each plain copy is wiped right
 * after the one call that needs it.
 */
#include "qor/sdk/artifacts/QORUserAnswerFactory.h"

#include <string>

#include "qor/common/crypto/QORCryptUtils.h"
#include "qor/common/crypto/QORCryptUtilsAsymmetric.h"
#include "qor/platform/Base64.h"

namespace qor::inline v2 {
namespace {

// The crypto and Base64 calls take plain buffers: each copy is made at its final size (so it never
// leaves a grown-out buffer behind) and wiped as soon as the call returns.
platform::OptBytes plainCopy(const platform::SecretBytes& secret) {
  const auto bytes = secret.exposeSecret();
  return platform::Bytes(bytes.begin(), bytes.end());
}

platform::SecretBytes base64Of(const platform::SecretBytes& value) {
  // plainCopy always returns bytes, so dereferencing plain here is sound.
  auto plain = plainCopy(value);
  auto text = platform::SecretBytes::takeFrom(platform::base64Encode(*plain));
  platform::secureWipe(*plain);
  return text;
}

}  // namespace

// Without sealing, the value is encoded as it is. With sealing, a failed encryptValue leaves
// valueB64 nil, so the record has no value.
std::shared_ptr<QORUserAnswer> QORUserAnswerFactory::createUserAnswerOfType(int64_t type,
                                                                            const platform::SecretBytes& value,
                                                                            const std::shared_ptr<QORSecretKey>& key,
                                                                            bool isNeedToEncrypt) const {
  platform::OptSecretBytes valueB64;
  if (!isNeedToEncrypt) {
    valueB64 = base64Of(value);
  } else if (auto sealed = encryptValue(value, key)) {
    valueB64 = platform::SecretBytes::copyOf(platform::base64Encode(*sealed));
  }
  return QORUserAnswer::create(type, std::move(valueB64));
}

platform::OptBytes QORUserAnswerFactory::encryptValue(const platform::SecretBytes& value,
                                                      const std::shared_ptr<QORSecretKey>& key) const {
  if (!key) return std::nullopt;
  const auto nonce = QORCryptUtils::generateNonce();
  if (!nonce) return std::nullopt;
  // The text is built in secret storage, e.g. "1234:" followed by the nonce's Base64, so the value
  // and nonce never sit together in a plain string.
  platform::SecretBytes text;
  text.append(value.exposeSecret());
  text.append(":");
  text.append(platform::base64Encode(*nonce));
  auto plain = plainCopy(text);
  auto sealed = QORCryptUtilsAsymmetric::encryptData(plain, key);
  // Only the ciphertext leaves this method, and the plain copy is wiped whether or not sealing
  // worked.
  platform::secureWipe(*plain);
  return sealed;
}

}  // namespace qor
