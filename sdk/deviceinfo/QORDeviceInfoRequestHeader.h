// The header of the device-information request: the base header (type 109, AES key, IV) with the
// stored enrollment identifier when there is one. Unlike the other headers it is sent with 3
// members on a device that is not enrolled. Made for one request.
#pragma once

#include <memory>

#include "qor/common/request/QORBaseRequestHeader.h"

namespace qor::inline v2 {

class QORDeviceInfoRequestHeader : public QORBaseRequestHeader {
 public:
  // init: initWithType: 109.
  static std::shared_ptr<QORDeviceInfoRequestHeader> create();

  // {"type", "nIV", "symmetricKeyQOR"} plus "enrollmentId" when one is stored; no member count check.
  std::optional<platform::SecretJson> requestDictionary() const override;

 protected:
  QORDeviceInfoRequestHeader();
};

}  // namespace qor
