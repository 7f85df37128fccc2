/*
 * Builds the header of the requests sealed with the agreed secret, giving it a type and a fresh
 * IV. It serialises to a secret JSON object that counts only when type, IV and enrollment
 * identifier are all present.
 */
#include "qor/sdk/authorization/QORAuthRequestHeader.h"

#include "qor/common/crypto/QORCryptUtilsB64.h"
#include "qor/common/crypto/QORCryptUtilsSymmetric.h"
#include "qor/common/storage/QORCommonData.h"
#include "qor/sdk/internal/ExactCount.h"

namespace qor::inline v2 {

std::shared_ptr<QORAuthRequestHeader> QORAuthRequestHeader::create(std::optional<int64_t> type,
                                                                   std::shared_ptr<QORSecretKey> sharedSecretDh) {
  return std::shared_ptr<QORAuthRequestHeader>(new QORAuthRequestHeader(type, std::move(sharedSecretDh)));
}

QORAuthRequestHeader::QORAuthRequestHeader(std::optional<int64_t> type, std::shared_ptr<QORSecretKey> sharedSecretDh)
    : sharedSecretDh_(std::move(sharedSecretDh)) {
  setType(type);
  // Each header draws its own IV when it is built, so the body it seals gets a new one.
  setNIV(QORCryptUtilsSymmetric::generateIV());
}

std::optional<platform::SecretJson> QORAuthRequestHeader::requestDictionary() const {
  platform::SecretJson dictionary = platform::SecretJson::object();
  if (type()) dictionary["type"] = *type();
  if (auto iv = QORCryptUtilsB64::encodeDataToString(nIV())) dictionary["nIV"] = platform::WipedString(iv->begin(), iv->end());
  if (auto enrollmentId = QORCommonData::enrollmentId()) {
    dictionary["enrollmentId"] = platform::WipedString(enrollmentId->begin(), enrollmentId->end());
  }
  // A missing type, an IV that fails to encode or no enrollment leaves fewer than 3 keys, so the
  // whole dictionary becomes nullopt.
  return internal::withExactCount(std::move(dictionary), 3);
}

}  // namespace qor
