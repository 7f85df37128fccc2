/*
 * Turns an error kind into a platform error whose code is the kind's position; for example,
 * `timeout` becomes code 2.
 */
#include "qor/common/websocket/transport/FoundationTransportError.h"

namespace qor::inline v2 {

platform::Error FoundationTransportError::bridged() const {
  return platform::Error::make("qor.FoundationTransportError", static_cast<int64_t>(kind_));
}

}  // namespace qor
