/*
 * Supplies the device-information action's type, path, header and body; the body is built from the
 * records given at creation.
 */
#include "qor/sdk/deviceinfo/QORDeviceInfoAction.h"

#include "qor/common/actions/QORClientActionConstants.h"
#include "qor/sdk/deviceinfo/QORDeviceInfoRequestData.h"
#include "qor/sdk/deviceinfo/QORDeviceInfoRequestHeader.h"

namespace qor::inline v2 {

std::shared_ptr<QORDeviceInfoAction> QORDeviceInfoAction::create(std::optional<Records> artifacts) {
  return std::shared_ptr<QORDeviceInfoAction>(new QORDeviceInfoAction(std::move(artifacts)));
}

std::optional<int64_t> QORDeviceInfoAction::actionType() const { return QORClientActionTypeDeviceInfo; }

std::optional<std::string> QORDeviceInfoAction::urlPath() const { return std::string(QORClientActionPathDeviceInfo); }

std::shared_ptr<QORBaseRequestHeader> QORDeviceInfoAction::createRequestHeader() {
  return QORDeviceInfoRequestHeader::create();
}

std::shared_ptr<QORBaseRequestData> QORDeviceInfoAction::createRequestData() {
  // The records are passed on as given, nullopt included; only `artifacts()` turns a missing list
  // into an empty one.
  return QORDeviceInfoRequestData::create(artifacts_);
}

}  // namespace qor
