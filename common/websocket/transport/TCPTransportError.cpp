/*
 * Bridges a transport error to a platform error, its code being the case position.
 */
#include "qor/common/websocket/transport/TCPTransportError.h"

namespace qor::inline v2 {

platform::Error TCPTransportError::bridged() const {
  return platform::Error::make("qor.TCPTransportError", static_cast<int64_t>(kind_));
}

}  // namespace qor
