/*
 * Makes shared key objects: create moves plain bytes into secret storage and hands them to adopt,
 * which builds the shared object with its kind.
 */
#include "qor/common/crypto/QORSecretKey.h"

#include <utility>

namespace qor::inline v2 {

std::shared_ptr<QORSecretKey> QORSecretKey::create(platform::OptBytes data, int type) {
  // Missing bytes give a key whose hasData is false.
  if (!data) return adopt(std::nullopt, type);
  return adopt(platform::SecretBytes::takeFrom(std::move(*data)), type);
}

std::shared_ptr<QORSecretKey> QORSecretKey::adopt(platform::OptSecretBytes data, int type) {
  return std::make_shared<QORSecretKey>(std::move(data), type);
}

QORSecretKey::QORSecretKey(platform::OptSecretBytes data, int type) : data_(std::move(data)), type_(type) {}

QORSecretKey::~QORSecretKey() = default;

}  // namespace qor
