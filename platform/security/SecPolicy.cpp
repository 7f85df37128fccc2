/*
 * Factories: createSSL keeps the side and host name given; createBasicX509 is neither SSL nor
 * server and has no host name.
 */
#include "qor/platform/security/SecPolicy.h"

namespace platform::inline qor_v2 {

std::shared_ptr<SecPolicy> SecPolicy::createSSL(bool server, std::optional<std::string> hostname) {
  return std::shared_ptr<SecPolicy>(new SecPolicy(true, server, std::move(hostname)));
}

std::shared_ptr<SecPolicy> SecPolicy::createBasicX509() {
  return std::shared_ptr<SecPolicy>(new SecPolicy(false, false, std::nullopt));
}

}  // namespace platform
