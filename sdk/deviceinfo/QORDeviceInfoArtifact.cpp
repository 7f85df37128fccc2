/*
 * Turns the device facts into one text of key=value; expressions and wraps that text in the
 * request dictionary of a simple record.
 */
#include "qor/sdk/deviceinfo/QORDeviceInfoArtifact.h"

namespace qor::inline v2 {

std::shared_ptr<QORDeviceInfoArtifact> QORDeviceInfoArtifact::create(const QORDeviceArtifactInitData& data) {
  return std::make_shared<QORDeviceInfoArtifact>(data);
}

QORDeviceInfoArtifact::QORDeviceInfoArtifact(const QORDeviceArtifactInitData& data)
    : QORSessionArtifact(deviceInfoArtifactType), artifactData_(data) {}

std::string QORDeviceInfoArtifact::deviceInfoString() const {
  std::string text;
  // A fact appears only when it is needed, so with neither flag set the text is empty. If only
  // notifications are needed and allowed, the text is the single notification expression ending in
  // "=1;".
  if (artifactData_.isBiometryStatusNeeded) {
    text += deviceInfoExpressionForKey(dictionaryKeyArtifactsBiometryEnabled, artifactData_.isBiometryAvailable);
  }
  if (artifactData_.isApnsStatusNeeded) {
    text += deviceInfoExpressionForKey(dictionaryKeyArtifactsApnsEnabled, artifactData_.isApnsAvailable);
  }
  return text;
}

std::string QORDeviceInfoArtifact::deviceInfoExpressionForKey(const std::string& key, bool value) {
  return key + "=" + (value ? "1" : "0") + ";";
}

std::optional<platform::Json> QORDeviceInfoArtifact::requestDictionary() const {
  // Starts from the base's dictionary, or from an empty object when the base gives none; the three
  // keys below overwrite whatever it held under them.
  platform::Json dictionary = QORSessionArtifact::requestDictionary().value_or(platform::Json::object());
  dictionary[dictionaryKeyArtifactsClassName] = dictionaryValueArtifactsSimple;
  dictionary[dictionaryKeyArtifactsValue] = deviceInfoString();
  dictionary[dictionaryKeyRequestHeaderType] = deviceInfoArtifactTypeString;
  return dictionary;
}

}  // namespace qor
