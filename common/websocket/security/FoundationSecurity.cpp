/*
 * Implements both roles of FoundationSecurity. acceptValue computes the Sec-WebSocket-Accept value
 * from a key, and validate compares it with the server's field. evaluateTrust gives its verdict
 * through the completion on the calling thread. It uses the OS's error-returning evaluation from
 * version 12 on, and the status-and-result evaluation before that.
 */
#include "qor/common/websocket/security/FoundationSecurity.h"

#include "qor/common/websocket/WSError.h"
#include "qor/common/websocket/http/HTTPConstants.h"
#include "qor/common/websocket/security/SecurityErrorCode.h"
#include "qor/platform/Base64.h"
#include "qor/platform/Digest.h"
#include "qor/platform/OSVersion.h"
#include "qor/platform/security/SecTrust.h"
#include "qor/common/websocket/security/FoundationSecurityError.h"

namespace qor::inline v2 {

namespace {
constexpr const char* kWebSocketGUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
}

std::string FoundationSecurity::acceptValue(const std::string& key) {
  return platform::base64Encode(platform::sha1(key + kWebSocketGUID));
}

void FoundationSecurity::evaluateTrust(const std::shared_ptr<platform::SecTrust>& trust,
                                       const std::optional<std::string>& domain,
                                       const std::function<void(PinningState)>& completion) {
  using platform::SecTrustResultType;
  // This check comes before the null check, so with allowSelfSigned even a missing trust succeeds.
  if (allowSelfSigned_) {
    completion(PinningState::success());
    return;
  }
  if (!trust) {
    completion(PinningState::failed(platform::Error::make(kFoundationSecurityErrorDomain, platform::errSecParam)));
    return;
  }
  // With a domain the trust's policies are replaced by one SSL policy for that host; without one,
  // they stay as they were.
  if (domain) trust->setPolicies({platform::SecPolicy::createSSL(true, *domain)});
  if (platform::isOperatingSystemAtLeast({12, 0, 0})) {
    std::optional<platform::Error> error;
    // A refusal carries whatever error the evaluation filled in, which may be none.
    completion(trust->evaluateWithError(&error) ? PinningState::success() : PinningState::failed(std::move(error)));
    return;
  }
  auto result = SecTrustResultType::unspecified;
  const platform::OSStatus status = trust->evaluate(&result);
  // An evaluation that could not run leaves the result as it was, which must not read as trusted.
  if (status != platform::errSecSuccess) {
    completion(PinningState::failed(platform::Error::make(kFoundationSecurityErrorDomain, status)));
    return;
  }
  // Only these two results count as trusted; any other becomes the failure's code.
  if (result == SecTrustResultType::unspecified || result == SecTrustResultType::proceed) {
    completion(PinningState::success());
    return;
  }
  completion(PinningState::failed(platform::Error::make(kFoundationSecurityErrorDomain, static_cast<int64_t>(result))));
}

ErrorPtr FoundationSecurity::validate(const HeaderFields& headers, const std::string& key) {
  // A server that leaves the field out has not shown that it read our key (RFC 6455, 4.1 step 4).
  auto accept = findHeaderField(headers, kHeaderWSAccept);
  if (accept && *accept == acceptValue(key)) return nullptr;
  return makeError<WSError>(ErrorType::securityError, "accept header doesn't match",
                            static_cast<uint16_t>(SecurityErrorCode::acceptFailed));
}

}  // namespace qor
