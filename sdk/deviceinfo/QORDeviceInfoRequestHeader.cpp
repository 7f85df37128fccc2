#include "sdk/deviceinfo/QORDeviceInfoRequestHeader.h"

#include "common/actions/QORClientActionConstants.h"
#include "common/artifacts/QORArtifactKeys.h"
#include "common/storage/QORCommonData.h"
#include "common/storage/QORSecureStorage.h"

namespace qor {

std::shared_ptr<QORDeviceInfoRequestHeader> QORDeviceInfoRequestHeader::create() {
  return std::shared_ptr<QORDeviceInfoRequestHeader>(new QORDeviceInfoRequestHeader());
}

QORDeviceInfoRequestHeader::QORDeviceInfoRequestHeader() : QORBaseRequestHeader(QORClientActionTypeDeviceInfo) {}

std::optional<platform::SecretJson> QORDeviceInfoRequestHeader::requestDictionary() const {
  platform::SecretJson dictionary = QORBaseRequestHeader::requestDictionary().value_or(platform::SecretJson::object());
  if (type()) dictionary[dictionaryKeyRequestHeaderType] = *type();
  if (auto enrollmentId = QORCommonData::enrollmentId()) dictionary[kQORSecureStorageEnrollmentId] = *enrollmentId;
  return dictionary;
}

}  // namespace qor
