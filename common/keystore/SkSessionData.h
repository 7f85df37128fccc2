// The key store's session: the 16-byte AES key and 16-byte IV that seal the SensitiveData record.
//
// JSON form: "skStorage" and "nIV", each as Base64; a member whose value is missing is left out on
// its own.
//
// Main queue only: the key store's callers (the enrollment and authorization controllers, the
// key-store manager they call) all run there, so no threads meet here.
#pragma once

#include <memory>
#include <optional>

#include "qor/common/crypto/QORSecretKey.h"
#include "qor/platform/Bytes.h"
#include "qor/platform/Json.h"

namespace qor::inline v2 {

class SkSessionData {
 public:
  static std::shared_ptr<SkSessionData> create(std::shared_ptr<QORSecretKey> skStorage, platform::OptBytes nIV);
  // Never null; members that are missing, not text or not Base64 give a key with nil bytes or a
  // nil IV.
  static std::shared_ptr<SkSessionData> initWithDictionary(const std::optional<platform::SecretJson>& dictionary);

  // The record's JSON; it carries the keys, so it lives in wiped storage.
  platform::SecretJson dictionary() const;

  std::shared_ptr<QORSecretKey> skStorage() const;
  void setSkStorage(std::shared_ptr<QORSecretKey> key);
  platform::OptBytes nIV() const;
  void setNIV(platform::OptBytes iv);

 private:
  SkSessionData() = default;

  std::shared_ptr<QORSecretKey> skStorage_;
  platform::OptBytes nIV_;
};

}  // namespace qor
