// What the two enrollment actions read from their controller besides the run's nonce: the
// identifiers of the run. They are kept in the controller, not stored, until the commit's answer
// switches the device to the new enrollment, so that the previous one stays whole until then.
#pragma once

#include <optional>
#include <string>

#include "qor/common/actions/QORClientActionDataSource.h"

namespace qor::inline v2 {

class QOREnrollmentIdentifiersDataSource : public virtual QORClientActionDataSource {
 public:
  // The run's new enrollment identifier.
  virtual std::optional<std::string> enrollmentId() const = 0;
  // The stored device and external identifiers, or the new ones of the run when none is stored.
  virtual std::optional<std::string> deviceId() const = 0;
  virtual std::optional<std::string> externalId() const = 0;
};

}  // namespace qor
