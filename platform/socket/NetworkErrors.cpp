/*
 * Builds two errors the transports raise themselves, both ENOTCONN in the caller's domain, told
 * apart only by their description.
 */
#include "qor/platform/socket/NetworkErrors.h"

#include <cerrno>

namespace platform::inline qor_v2 {

Error peerClosedError(const char* domain) {
  return Error::make(domain, ENOTCONN, {{kLocalizedDescriptionKey, "The peer closed the connection."}});
}

Error notConnectedError(const char* domain) {
  return Error::make(domain, ENOTCONN, {{kLocalizedDescriptionKey, "There is no connection."}});
}

}  // namespace platform
