// Constants of the opening handshake.
#pragma once

#include <array>
#include <cstdint>

namespace qor::inline v2 {

// Handshake header names; the server handler requires a non-empty kHeaderWSKey.
inline constexpr const char* kHeaderWSProtocol = "Sec-WebSocket-Protocol";
inline constexpr const char* kHeaderWSAccept = "Sec-WebSocket-Accept";
inline constexpr const char* kHeaderWSKey = "Sec-WebSocket-Key";
inline constexpr const char* kHeaderWSVersion = "Sec-WebSocket-Version";
inline constexpr const char* kHeaderWSExtensions = "Sec-WebSocket-Extensions";
// The status the client handler accepts and the server handler answers with.
inline constexpr int kHTTPSwitchingProtocols = 101;
// CR LF CR LF, the empty line that ends an HTTP head.
inline constexpr std::array<uint8_t, 4> kEndOfHeaderMarker = {13, 10, 13, 10};
// The TLS schemes, compared exactly.
inline constexpr std::array<const char*, 2> kTLSSchemes = {"wss", "https"};

}  // namespace qor
