// Plain copies of a key's or a secret's bytes, for a test to compare or hand to another
// implementation. Only tests and the benchmark make them.
#pragma once

#include <memory>

#include "qor/common/crypto/QORSecretKey.h"
#include "qor/platform/Bytes.h"
#include "qor/platform/SecretBytes.h"

namespace qortest {

inline platform::OptBytes plainBytes(const platform::OptSecretBytes& secret) {
  if (!secret) return std::nullopt;
  return platform::Bytes(secret->exposeSecret().begin(), secret->exposeSecret().end());
}

inline platform::OptBytes keyBytes(const std::shared_ptr<qor::QORSecretKey>& key) {
  if (!key || !key->hasData()) return std::nullopt;
  return platform::Bytes(key->exposeSecret()->begin(), key->exposeSecret()->end());
}

}  // namespace qortest
