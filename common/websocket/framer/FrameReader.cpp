/*
 * Parses one WebSocket frame from the front of a byte range and drains a buffer frame by frame.
 * readFrame checks the header bits in a fixed order, then reads the extended length, the mask key
 * and the payload. It returns NeedsMoreData whenever the range stops short, Failed with a protocol
 * or size error, or the frame with its byte count. readFrames calls it again at the running
 * offset, hands each frame or the failure to the sink in order, and stops after a close frame or a
 * failure. No state survives a call, so the caller keeps the unconsumed bytes and offers them
 * again with more.
 */
#include "qor/common/websocket/framer/FrameReader.h"

#include <string>

#include "qor/common/websocket/framer/WSBytes.h"

namespace qor::inline v2 {

namespace {

// Masks of the first two header bytes: FIN, RSV1, RSV2 and RSV3 together, the opcode nibble, then
// the mask bit and the 7-bit length.
constexpr uint8_t kFin = 0x80;
constexpr uint8_t kRSV1 = 0x40;
constexpr uint8_t kRSV2and3 = 0x30;
constexpr uint8_t kOpMask = 0x0F;
constexpr uint8_t kMask = 0x80;
constexpr uint8_t kLen7 = 0x7F;

// Every failure carries the protocolError type; only the close code varies, so the size check can
// ask for messageTooBig.
ProcessEvent fail(std::string message, CloseCode code = CloseCode::protocolError) {
  return ProcessEvent::Failed{WSError(ErrorType::protocolError, std::move(message), rawCode(code))};
}

// RSV2 and RSV3 have no meaning on any connection of ours; RSV1 marks the first frame of a
// compressed message (RFC 7692, section 6), so it is refused on continuations and control frames.
bool reservedBitsAllowed(uint8_t byte0, FrameOpCode op, const FrameRules& rules) {
  if (byte0 & kRSV2and3) return false;
  if (!(byte0 & kRSV1)) return true;
  return rules.compressionNegotiated && isDataOpCode(op);
}

}  // namespace

ProcessEvent readFrame(const uint8_t* data, size_t size, const FrameRules& rules) {
  // The two fixed header bytes must be present before anything can be judged.
  if (size < 2) return ProcessEvent::NeedsMoreData{};
  const uint8_t byte0 = data[0];
  const uint8_t byte1 = data[1];
  const uint8_t rawOp = byte0 & kOpMask;
  // Unrecognised raw opcodes become unknown here and are refused below, after the masking and
  // reserved-bit checks.
  const FrameOpCode op = frameOpCodeFromRaw(rawOp).value_or(FrameOpCode::unknown);
  const bool fin = byte0 & kFin;
  const bool masked = byte1 & kMask;
  const uint8_t len7 = byte1 & kLen7;

  // A client that skipped a server's masking key would lose its place in the stream.
  if (!rules.isServer && masked) return fail(frame_error::kMaskedOrRSV);
  if (rules.isServer && !masked) return fail(frame_error::kUnmasked);
  if (!reservedBitsAllowed(byte0, op, rules)) return fail(frame_error::kMaskedOrRSV);
  if (op == FrameOpCode::unknown) return fail(frame_error::kUnknownOpcode + std::to_string(rawOp));
  if (isControlFrame(op) && !fin) return fail(frame_error::kFragmentedControl);
  // Checking len7 is enough: a control frame holding 126 or 127 announces an extended length and
  // fails here too.
  if (isControlFrame(op) && len7 > 125) return fail(frame_error::kControlTooLong);

  size_t offset = 2;
  uint64_t dataLength = len7;
  // Example: byte1 0x7E means a 2-byte length follows, so the key or payload starts at 4; 0x7F
  // means 8 bytes, starting it at 10.
  if (len7 == 127) {
    if (size < offset + 8) return ProcessEvent::NeedsMoreData{};
    dataLength = readUint64(data, offset);
    offset += 8;
    // RFC 6455 requires the top bit of the 64-bit length to be zero.
    if (dataLength >> 63) return fail(frame_error::kInvalidLength);
  } else if (len7 == 126) {
    if (size < offset + 2) return ProcessEvent::NeedsMoreData{};
    dataLength = readUint16(data, offset);
    offset += 2;
  }
  // The announced length is checked before the payload arrives, so an oversized frame fails
  // without being buffered to its end.
  if (dataLength > rules.maximumFrameSize) return fail(frame_error::kFrameTooBig, CloseCode::messageTooBig);

  size_t maskStart = 0;
  if (masked) {
    if (size < offset + 4) return ProcessEvent::NeedsMoreData{};
    maskStart = offset;
    offset += 4;
  }
  // offset <= size here, so the subtraction cannot wrap and the comparison is exact.
  if (static_cast<uint64_t>(size - offset) < dataLength) return ProcessEvent::NeedsMoreData{};
  // The cast cannot truncate: dataLength is at most size - offset here.
  const size_t length = static_cast<size_t>(dataLength);

  Frame frame;
  frame.isFin = fin;
  frame.needsDecompression = (byte0 & kRSV1) != 0;
  frame.isMasked = masked;
  frame.opcode = op;
  // A masked payload is unmasked in a copy; the input range is left unchanged.
  frame.payload = masked ? unmaskData(data, maskStart, offset, length)
                         : platform::Bytes(data + offset, data + offset + length);

  if (op == FrameOpCode::connectionClose) {
    // A one-byte close body cannot hold a code, so it becomes protocolError with no reason; an
    // empty body leaves closeCode at the Frame default.
    if (length == 1) {
      frame.closeCode = rawCode(CloseCode::protocolError);
      frame.payload.clear();
    } else if (length >= 2) {
      frame.closeCode = receivedCloseCode(readUint16(frame.payload, 0));
      frame.payload.erase(frame.payload.begin(), frame.payload.begin() + 2);
    }
  }
  // Counted after the close code is stripped, so it can be two less than the wire length.
  frame.payloadLength = frame.payload.size();
  // offset + length is the frame's whole wire size, header included, which readFrames adds to
  // consumed.
  return ProcessEvent::ProcessedFrame{std::move(frame), offset + length};
}

ReadFramesResult readFrames(const uint8_t* data, size_t size, const FrameRules& rules,
                            const std::function<void(FrameEvent)>& sink) {
  ReadFramesResult result;
  while (!result.ended) {
    ProcessEvent event = readFrame(data + result.consumed, size - result.consumed, rules);
    // A partial frame leaves consumed at the end of the last whole frame, so the caller keeps the
    // rest.
    if (event.as<ProcessEvent::NeedsMoreData>()) break;
    if (auto* failed = event.as<ProcessEvent::Failed>()) {
      result.ended = true;
      // The failed frame's bytes are not counted in consumed; ended tells the caller to drop them
      // anyway.
      sink(FrameEvent::Error{makeError<WSError>(failed->error)});
      break;
    }
    auto& processed = std::get<ProcessEvent::ProcessedFrame>(event.value);
    result.consumed += processed.length;
    // Nothing a peer sends after its close frame belongs to the connection any more.
    result.ended = processed.frame.opcode == FrameOpCode::connectionClose;
    sink(FrameEvent::Frame{std::move(processed.frame)});
  }
  return result;
}

}  // namespace qor
