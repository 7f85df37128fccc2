// The wake-up answer's code block: the storage private key that opens the key store now, and the
// storage public key under which it is sealed again. The private key never reaches plain JSON: the
// answer takes it out of the opened body's SecretJson (`takeStorageKey`) and hands it to the block,
// which keeps it as a SecretBytes until the run ends (`dropSecrets`).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "qor/sdk/codeblocks/ActionCodeBlock.h"

namespace qor::inline v2 {

class WakeUpActionCodeBlock : public ActionCodeBlock {
 public:
  static std::shared_ptr<WakeUpActionCodeBlock> create(const std::optional<platform::Json>& dictionary);

  // Base64 of the current storage private key (PKCS #8 DER).
  const platform::OptSecretBytes& prvStorageCurrent() const { return prvStorageCurrent_; }
  // Base64 of the SHA-256 of the body as received, before the key was taken out of it (the body
  // the block was read from is then another text); nullopt when nothing was taken.
  const std::optional<std::string>& receivedBodyHash() const { return receivedBodyHash_; }
  void dropSecrets() { prvStorageCurrent_.reset(); }

  struct TakenKey {
    platform::OptSecretBytes key;
    std::optional<std::string> receivedBodyHash;
  };
  // Takes "prvStorageCurrent" out of the Base64 body of a wake-up code block (the "actionCodeBlock"
  // object of the opened answer) and writes the body back without it; nothing when it has none.
  static TakenKey takeStorageKey(platform::SecretJson& codeBlock);
  void setTakenKey(TakenKey taken) {
    prvStorageCurrent_ = std::move(taken.key);
    receivedBodyHash_ = std::move(taken.receivedBodyHash);
  }
  // Base64 of the next storage public key (SubjectPublicKeyInfo DER).
  const std::optional<std::string>& pubStorageNext() const { return pubStorageNext_; }

 protected:
  WakeUpActionCodeBlock() = default;
  void initBody(const std::optional<platform::Json>& body) override;

 private:
  friend class ActionCodeBlock;

  platform::OptSecretBytes prvStorageCurrent_;
  std::optional<std::string> receivedBodyHash_;
  std::optional<std::string> pubStorageNext_;
};

}  // namespace qor
