/*
 * Builds the client's handshake request: a random Sec-WebSocket-Key and a copy of the caller's
 * request with the upgrade fields added. The URL is split by getParts, which gives the Host value.
 * Cookies come from the shared store. The deflate offer is added only on request.
 */
#include "qor/common/websocket/http/HTTPWSHeader.h"

#include "qor/common/websocket/http/HTTPConstants.h"
#include "qor/common/websocket/http/URLParts.h"
#include "qor/platform/Base64.h"
#include "qor/platform/Random.h"
#include "qor/platform/http/HTTPCookie.h"
#include "qor/platform/http/HTTPCookieStorage.h"

namespace qor::inline v2 {

namespace {

constexpr int kKeyLetters = 16;
// Bytes whose product with 26 has a low byte below this would make some letters likelier.
constexpr unsigned kRejectBelow = 256 % 26;

// A URL without an authority sends its whole absolute string as the origin.
std::string origin(const platform::URL& url) {
  if (!url.authority()) return url.absoluteString();
  return url.scheme() + "://" + *url.authority();
}

std::string hostField(const URLParts& parts) {
  // An IPv6 literal keeps its brackets, or its colons would read as the port's.
  const bool ipv6 = parts.host.find(':') != std::string::npos;
  // For host "::1" and port 8080 this gives "[::1]:8080"; for "h" and 80 it gives "h:80".
  return (ipv6 ? "[" + parts.host + "]" : parts.host) + ":" + std::to_string(parts.port);
}

}  // namespace

// Each random byte x gives m = x * 26, and the high byte of m is a letter index 0 to 25. For x =
// 200, m = 5200 and the low byte is 80, so the letter is 'a' + 20 = 'u'. For x = 10, m = 260 and
// the low byte is 4, below 22, so the byte is skipped.
std::string HTTPWSHeader::generateWebSocketKey() {
  platform::Bytes letters;
  while (letters.size() < kKeyLetters) {
    auto random = platform::secureRandomBytes(kKeyLetters);
    // A failing random source gives an empty key instead of a short one.
    if (!random) return {};
    for (uint8_t x : *random) {
      const unsigned m = x * 26u;
      if ((m & 0xFF) < kRejectBelow) continue;
      // Bytes still accepted after the 16th letter are discarded.
      if (letters.size() < kKeyLetters) letters.push_back(static_cast<uint8_t>('a' + (m >> 8)));
    }
  }
  return platform::base64Encode(letters);
}

platform::URLRequest HTTPWSHeader::createUpgrade(const platform::URLRequest& request, bool supportsCompression,
                                                 const std::string& secKeyValue) {
  platform::URLRequest upgrade = request;
  if (!request.url()) return upgrade;
  const auto parts = getParts(*request.url());
  if (!parts) return upgrade;
  const platform::URL& url = *request.url();

  if (!upgrade.value("Origin")) upgrade.setValue(origin(url), "Origin");
  upgrade.setValue("websocket", "Upgrade");
  upgrade.setValue("Upgrade", "Connection");
  upgrade.setValue("13", kHeaderWSVersion);
  upgrade.setValue(secKeyValue, kHeaderWSKey);
  // Each field the cookie helper returns is set, replacing a caller value of the same name.
  const auto cookies = platform::HTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(url);
  for (const auto& [name, value] : platform::HTTPCookie::requestHeaderFieldsWithCookies(cookies)) {
    upgrade.setValue(value, name);
  }
  if (supportsCompression) {
    upgrade.setValue("permessage-deflate; client_max_window_bits; server_max_window_bits=15", kHeaderWSExtensions);
  }
  std::optional<std::string> callerHost;
  // The lookup compares the exact spelling "Host"; a Host the caller set wins over the one built
  // from the URL.
  for (const auto& [name, value] : request.allHTTPHeaderFields()) {
    if (name == "Host") callerHost = value;
  }
  upgrade.setValue(callerHost.value_or(hostField(*parts)), "Host");
  return upgrade;
}

}  // namespace qor
