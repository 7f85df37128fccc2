/*
 * Builds the key store's sealed record and converts it to and from JSON. create fills the three
 * members, initWithDictionary reads them through the keystore member helpers, and dictionary
 * writes them back, leaving out each missing member.
 */
#include "qor/common/keystore/SensitiveData.h"

#include "qor/common/keystore/internal/KeyStoreMembers.h"

namespace qor::inline v2 {

std::shared_ptr<SensitiveData> SensitiveData::create(std::shared_ptr<QORSecretKey> prvClient,
                                                     std::shared_ptr<QORSecretKey> pubSps,
                                                     std::optional<std::string> appInstanceId) {
  // The constructor is private, so the object is made with new rather than make_shared.
  auto data = std::shared_ptr<SensitiveData>(new SensitiveData);
  data->prvClient_ = std::move(prvClient);
  data->pubSps_ = std::move(pubSps);
  data->appInstanceId_ = std::move(appInstanceId);
  return data;
}

std::shared_ptr<SensitiveData> SensitiveData::initWithDictionary(const std::optional<platform::SecretJson>& dictionary) {
  // keyMember always returns a key object, even for a missing dictionary, so neither key of the
  // record built here is null.
  return create(keystore::keyMember(dictionary, "prvClient"), keystore::keyMember(dictionary, "pubSps"),
                keystore::textMember(dictionary, "appInstanceId"));
}

platform::SecretJson SensitiveData::dictionary() const {
  platform::SecretJson record = platform::SecretJson::object();
  keystore::putKey(record, "prvClient", prvClient_);
  keystore::putKey(record, "pubSps", pubSps_);
  // The identifier is copied into a WipedString because the record is SecretJson.
  if (appInstanceId_) record["appInstanceId"] = platform::WipedString(appInstanceId_->begin(), appInstanceId_->end());
  return record;
}

std::shared_ptr<QORSecretKey> SensitiveData::prvClient() const {
  return prvClient_;
}

void SensitiveData::setPrvClient(std::shared_ptr<QORSecretKey> key) {
  prvClient_ = std::move(key);
}

std::shared_ptr<QORSecretKey> SensitiveData::pubSps() const {
  return pubSps_;
}

void SensitiveData::setPubSps(std::shared_ptr<QORSecretKey> key) {
  pubSps_ = std::move(key);
}

std::optional<std::string> SensitiveData::appInstanceId() const {
  return appInstanceId_;
}

void SensitiveData::setAppInstanceId(std::optional<std::string> id) {
  appInstanceId_ = std::move(id);
}

}  // namespace qor
