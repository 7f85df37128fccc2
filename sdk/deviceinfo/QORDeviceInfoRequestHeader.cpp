/*
 * Builds the device-information header from the base header's members, adding the request type and
 * the stored enrollment identifier, each only when present.
 */
#include "qor/sdk/deviceinfo/QORDeviceInfoRequestHeader.h"

#include "qor/common/actions/QORClientActionConstants.h"
#include "qor/common/artifacts/QORArtifactKeys.h"
#include "qor/common/storage/QORCommonData.h"
#include "qor/common/storage/QORSecureStorage.h"

namespace qor::inline v2 {

std::shared_ptr<QORDeviceInfoRequestHeader> QORDeviceInfoRequestHeader::create() {
  return std::shared_ptr<QORDeviceInfoRequestHeader>(new QORDeviceInfoRequestHeader());
}

QORDeviceInfoRequestHeader::QORDeviceInfoRequestHeader() : QORBaseRequestHeader(QORClientActionTypeDeviceInfo) {}

std::optional<platform::SecretJson> QORDeviceInfoRequestHeader::requestDictionary() const {
  platform::SecretJson dictionary = QORBaseRequestHeader::requestDictionary().value_or(platform::SecretJson::object());
  // An absent type or identifier leaves its member out rather than writing a null, so the header
  // gets shorter instead of failing.
  if (type()) dictionary[dictionaryKeyRequestHeaderType] = *type();
  if (auto enrollmentId = QORCommonData::enrollmentId()) dictionary[kQORSecureStorageEnrollmentId] = *enrollmentId;
  return dictionary;
}

}  // namespace qor
