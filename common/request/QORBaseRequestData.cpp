/*
 * Builds the plain request body, which holds only the nonce, Base64-encoded under "nonceQOR".
 */
#include "qor/common/request/QORBaseRequestData.h"

#include <utility>

#include "qor/common/crypto/QORCryptUtilsB64.h"

namespace qor::inline v2 {

std::shared_ptr<QORBaseRequestData> QORBaseRequestData::create(platform::OptBytes nonce) {
  return std::shared_ptr<QORBaseRequestData>(new QORBaseRequestData(std::move(nonce)));
}

std::optional<platform::Json> QORBaseRequestData::requestDictionary() const {
  platform::Json dictionary = platform::Json::object();
  if (auto nonce = QORCryptUtilsB64::encodeDataToString(nonce_)) dictionary["nonceQOR"] = std::move(*nonce);
  // No nonce, or one the encoder refuses, leaves the object empty, and the result is nullopt.
  if (dictionary.size() != 1) return std::nullopt;
  return dictionary;
}

}  // namespace qor
