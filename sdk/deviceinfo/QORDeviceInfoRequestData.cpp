/*
 * Builds the device-information request body from the base members plus an optional list of
 * records. Each record is rendered through artifactDictionaries and placed under the artifacts
 * member. The nonce is generated fresh when the object is constructed.
 */
#include "qor/sdk/deviceinfo/QORDeviceInfoRequestData.h"

#include "qor/common/artifacts/QORArtifactKeys.h"
#include "qor/common/crypto/QORCryptUtils.h"
#include "qor/sdk/artifacts/QORArtifactList.h"

namespace qor::inline v2 {

std::shared_ptr<QORDeviceInfoRequestData> QORDeviceInfoRequestData::create(std::optional<Records> artifacts) {
  return std::shared_ptr<QORDeviceInfoRequestData>(new QORDeviceInfoRequestData(std::move(artifacts)));
}

QORDeviceInfoRequestData::QORDeviceInfoRequestData(std::optional<Records> artifacts)
    : QORBaseRequestData(QORCryptUtils::generateNonce()), artifacts_(std::move(artifacts)) {}

std::optional<platform::Json> QORDeviceInfoRequestData::requestDictionary() const {
  // An empty object stands in when the base gives none, so the artifacts member can still be
  // added.
  platform::Json dictionary = QORBaseRequestData::requestDictionary().value_or(platform::Json::object());
  if (artifacts_) {
    auto list = artifactDictionaries(*artifacts_);
    if (!list) return std::nullopt;
    dictionary[dictionaryKeyArtifacts] = std::move(*list);
  }
  return dictionary;
}

}  // namespace qor
