/*
 * Builds key pairs from raw bytes, tagging the public half as type 1 and the private half as type
 * 2.
 */
#include "qor/common/crypto/QORKeyPair.h"

#include <utility>

namespace qor::inline v2 {

std::shared_ptr<QORKeyPair> QORKeyPair::create(platform::OptBytes publicKeyData, platform::OptBytes privateKeyData) {
  return std::make_shared<QORKeyPair>(QORSecretKey::create(std::move(publicKeyData), 1),
                                      QORSecretKey::create(std::move(privateKeyData), 2));
}

std::shared_ptr<QORKeyPair> QORKeyPair::create(platform::OptSecretBytes publicKeyData,
                                               platform::OptSecretBytes privateKeyData) {
  // Uses adopt instead of create, so the secret byte objects given are taken over as the keys'
  // data.
  return std::make_shared<QORKeyPair>(QORSecretKey::adopt(std::move(publicKeyData), 1),
                                      QORSecretKey::adopt(std::move(privateKeyData), 2));
}

// Stores both halves as given. Either half may be a key without data when its bytes were nil.
QORKeyPair::QORKeyPair(std::shared_ptr<QORSecretKey> publicKey, std::shared_ptr<QORSecretKey> privateKey)
    : publicKey_(std::move(publicKey)), privateKey_(std::move(privateKey)) {}

}  // namespace qor
