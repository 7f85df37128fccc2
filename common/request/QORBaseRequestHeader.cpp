/*
 * Builds a request header that holds an action type and a fresh AES key and IV, and writes them as
 * a secret JSON dictionary for sealing.
 */
#include "qor/common/request/QORBaseRequestHeader.h"

#include <utility>

#include "qor/common/crypto/QORCryptUtilsB64.h"
#include "qor/common/crypto/QORCryptUtilsSymmetric.h"
#include "qor/platform/Base64.h"

namespace qor::inline v2 {

std::shared_ptr<QORBaseRequestHeader> QORBaseRequestHeader::create(std::optional<int64_t> type) {
  return std::shared_ptr<QORBaseRequestHeader>(new QORBaseRequestHeader(type));
}

// Every construction draws a new IV and a new key.
QORBaseRequestHeader::QORBaseRequestHeader(std::optional<int64_t> type)
    : type_(type), nIV_(QORCryptUtilsSymmetric::generateIV()),
      symmetricKeyQOR_(QORCryptUtilsSymmetric::generateSecretKey()) {}

std::optional<platform::SecretJson> QORBaseRequestHeader::requestDictionary() const {
  platform::SecretJson dictionary = platform::SecretJson::object();
  if (type_) dictionary["type"] = *type_;
  if (auto iv = QORCryptUtilsB64::encodeDataToString(nIV_)) dictionary["nIV"] = platform::WipedString(iv->begin(), iv->end());
  if (symmetricKeyQOR_ && symmetricKeyQOR_->hasData()) {
    // The key is Base64-encoded as a secret and stored as a WipedString, so its text stays in
    // wiped storage.
    const auto key = platform::base64EncodeSecret(*symmetricKeyQOR_->exposeSecret());
    dictionary["symmetricKeyQOR"] = platform::WipedString(key.exposeSecretText());
  }
  // A missing type, IV or key (the key is gone after dropKeys) gives nullopt.
  if (dictionary.size() != 3) return std::nullopt;
  return dictionary;
}

}  // namespace qor
