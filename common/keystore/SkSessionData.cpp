/*
 * Builds the key store's session of AES key and IV and converts it to and from JSON.
 * initWithDictionary and dictionary mirror each other, and each leaves a missing member nil or
 * out.
 */
#include "qor/common/keystore/SkSessionData.h"

#include "qor/common/keystore/internal/KeyStoreMembers.h"

namespace qor::inline v2 {

std::shared_ptr<SkSessionData> SkSessionData::create(std::shared_ptr<QORSecretKey> skStorage, platform::OptBytes nIV) {
  auto session = std::shared_ptr<SkSessionData>(new SkSessionData);
  session->skStorage_ = std::move(skStorage);
  session->nIV_ = std::move(nIV);
  return session;
}

std::shared_ptr<SkSessionData> SkSessionData::initWithDictionary(const std::optional<platform::SecretJson>& dictionary) {
  // The IV goes through textMember and then Base64 decoding, so a missing, non-text or non-Base64
  // "nIV" gives a nil IV.
  return create(keystore::keyMember(dictionary, "skStorage"),
                QORCryptUtilsB64::decodeString(keystore::textMember(dictionary, "nIV")));
}

platform::SecretJson SkSessionData::dictionary() const {
  platform::SecretJson record = platform::SecretJson::object();
  keystore::putKey(record, "skStorage", skStorage_);
  // putBase64 writes no member when nIV_ is nil.
  keystore::putBase64(record, "nIV", nIV_);
  return record;
}

std::shared_ptr<QORSecretKey> SkSessionData::skStorage() const {
  return skStorage_;
}

void SkSessionData::setSkStorage(std::shared_ptr<QORSecretKey> key) {
  skStorage_ = std::move(key);
}

platform::OptBytes SkSessionData::nIV() const {
  return nIV_;
}

void SkSessionData::setNIV(platform::OptBytes iv) {
  nIV_ = std::move(iv);
}

}  // namespace qor
