// The user's answer to a transaction, as the commit carries it: the answer type (401-414) and the
// Base64 text of the sealed or plain value. Made by QORUserAnswerFactory. A plain value can be the
// PIN itself (no PIN key in the transaction), so the text is kept as a secret and let go with
// `wipeValue` once the run is over.
//
// Main queue, like the controller that holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "qor/common/artifacts/QORSessionArtifact.h"
#include "qor/platform/SecretBytes.h"

namespace qor::inline v2 {

class QORUserAnswer : public QORSessionArtifact {
 public:
  // initWithType:valueB64:
  static std::shared_ptr<QORUserAnswer> create(std::optional<int64_t> type, platform::OptSecretBytes valueB64);

  QORUserAnswer(std::optional<int64_t> type, platform::OptSecretBytes valueB64);

  // Nil when the value could not be sealed, or after `wipeValue`: the record then has no dictionary.
  const platform::OptSecretBytes& value() const { return value_; }
  // Wipes the value and leaves it nil.
  void wipeValue() { value_.reset(); }

  // {"type", "className": "UserAnswer", "value"}; nullopt unless all three.
  std::optional<platform::Json> requestDictionary() const override;
  // The base's 0.

 private:
  platform::OptSecretBytes value_;
};

}  // namespace qor
