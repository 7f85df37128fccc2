// One answer of the authorization server: the Base64 of its sealed body, the server's signature
// (kept, never verified) and the outer status member; the opened body once the action accepted it.
// Which answers hold a secret: the commit-enrollment answer (its enrollment token, outside the
// sealed body) and the wake-up answer (the storage private key inside its code block's body); the
// others carry public keys, seeds and the transaction, and stay plain JSON.
// Subclasses read more members (`setResponseDictionary`) or parse the opened body into their own
// properties (`setDecryptedBody`). Used on the queue of the action that received it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "qor/common/QORCommonExport.h"
#include "qor/platform/Bytes.h"
#include "qor/platform/Json.h"

namespace qor::inline v2 {

class QOR_COMMON_EXPORT QORBaseResponse {
 public:
  static std::shared_ptr<QORBaseResponse> create();
  virtual ~QORBaseResponse() = default;

  virtual std::string encryptedBodyKey() const { return "dataEncryptedResponse"; }
  virtual std::string signatureKey() const { return "signatureVTN"; }
  virtual std::string statusKey() const { return "status"; }

  // Takes the three members. A body or signature member that is not text counts as missing; the
  // status member is kept as sent, and one that is not an object reads as a status without "code".
  virtual void setResponseDictionary(const platform::Json& dictionary);
  virtual void setDecryptedBody(std::optional<platform::Json> body) { decryptedResponseBody_ = std::move(body); }

  // An answer that carries a secret is read as SecretJson first, and the subclass takes the members
  // that carry it out (as SecretBytes) before the rest is read as plain JSON: what the hooks leave
  // behind must hold no secret. The outer answer and the opened body each have their hook; by
  // default neither holds a secret.
  virtual bool answerHoldsSecrets() const { return false; }
  virtual void takeAnswerSecrets(platform::SecretJson&) {}
  virtual bool bodyHoldsSecrets() const { return false; }
  virtual void takeBodySecrets(platform::SecretJson&) {}
  const std::optional<platform::Json>& getDecryptedBody() const { return decryptedResponseBody_; }

  const std::optional<std::string>& encryptedBody() const { return encryptedBody_; }
  void setEncryptedBody(std::optional<std::string> value) { encryptedBody_ = std::move(value); }
  const std::optional<std::string>& signature() const { return signature_; }
  void setSignature(std::optional<std::string> value) { signature_ = std::move(value); }
  const std::optional<platform::Json>& status() const { return status_; }
  void setStatus(std::optional<platform::Json> value) { status_ = std::move(value); }

 protected:
  QORBaseResponse() = default;

 private:
  std::optional<std::string> encryptedBody_;
  std::optional<std::string> signature_;
  std::optional<platform::Json> status_;
  std::optional<platform::Json> decryptedResponseBody_;
};

// A response class as a value: makes a new response. An empty one is no response class.
using QORResponseClass = std::function<std::shared_ptr<QORBaseResponse>()>;

template <class T>
QORResponseClass responseClassOf() {
  return [] { return std::shared_ptr<QORBaseResponse>(T::create()); };
}

// A new response of the class filled from the answer bytes; nullptr when the class is empty
// (checked before parsing) or the bytes are not a JSON object.
std::shared_ptr<QORBaseResponse> responseFromData(const platform::OptBytes& data, const QORResponseClass& responseClass);
// The plain JSON of what a secret-holding answer's hook left behind; nullopt when it is no object.
std::optional<platform::Json> plainRemainder(const platform::SecretJson& dictionary);

}  // namespace qor
