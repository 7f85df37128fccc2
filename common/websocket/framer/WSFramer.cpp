/*
 * Implements the codec: add, reset and afterReceived post their work onto one serial queue, so
 * received bytes are read, buffered and discarded in the order they were handed over. receive
 * appends to the queue-confined buffer, reads every whole frame with the current compression flag
 * and limit, passes each event to the delegate of that moment, and wipes what was read. Once a
 * close frame or an error is read, buffered and later bytes are ignored until reset clears the
 * flag. Writing frames needs no queue.
 */
#include "qor/common/websocket/framer/WSFramer.h"

#include "qor/common/websocket/framer/WSBytes.h"
#include "qor/platform/Random.h"

namespace qor::inline v2 {

std::shared_ptr<WSFramer> WSFramer::create(bool isServer) {
  // std::make_shared cannot reach the private constructor, hence the plain new.
  return std::shared_ptr<WSFramer>(new WSFramer(isServer));
}

WSFramer::WSFramer(bool isServer)
    : queue_(platform::SerialQueue::create("com.qor.websocket.framer")), isServer_(isServer) {}

void WSFramer::registerDelegate(std::weak_ptr<FramerEventClient> delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<FramerEventClient> WSFramer::delegate() const {
  std::lock_guard lock(delegateMutex_);
  return delegate_.lock();
}

void WSFramer::add(platform::Bytes data) {
  queue_->postFor(weak_from_this(), [data = std::move(data)](const std::shared_ptr<WSFramer>& self) mutable {
    self->receive(data);
    // Wiped whether its bytes were copied into buffer_ or dropped after an end.
    platform::secureWipe(data);  // a decrypted message's bytes
  });
}

void WSFramer::reset(std::function<void()> thenOnQueue) {
  queue_->postFor(weak_from_this(), [thenOnQueue = std::move(thenOnQueue)](const std::shared_ptr<WSFramer>& self) {
    QOR_DCHECK_ON_QUEUE(self->queue_);
    platform::eraseFrontWiping(self->buffer_, self->buffer_.size());
    self->ended_ = false;
    if (thenOnQueue) thenOnQueue();
  });
}

void WSFramer::afterReceived(std::function<void()> block) {
  queue_->postFor(weak_from_this(), [block = std::move(block)](const std::shared_ptr<WSFramer>&) { block(); });
}

void WSFramer::receive(const platform::Bytes& data) {
  QOR_DCHECK_ON_QUEUE(queue_);
  // After an end, later chunks are dropped whole, not buffered.
  if (ended_) return;
  buffer_.insert(buffer_.end(), data.begin(), data.end());
  // Flags and limit are read afresh for each chunk, so a change applies from the next chunk on.
  const FrameRules rules{isServer_, compressionNegotiated_, maximumFrameSize_};
  auto result = readFrames(buffer_.data(), buffer_.size(), rules, [this](FrameEvent event) {
    if (auto d = delegate()) d->frameProcessed(std::move(event));
  });
  ended_ = result.ended;
  // After an end the whole buffer goes, including bytes behind the close frame or the failed
  // frame.
  platform::eraseFrontWiping(buffer_, ended_ ? buffer_.size() : result.consumed);
}

platform::Bytes WSFramer::createWriteFrame(FrameOpCode opcode, std::span<const uint8_t> payload, bool isCompressed) {
  return frameBytes(!isServer_, opcode, payload, isCompressed);
}

platform::Bytes WSFramer::frameBytes(bool masked, FrameOpCode opcode, std::span<const uint8_t> payload,
                                     bool isCompressed) {
  const size_t n = payload.size();
  // Example: a 300-byte payload takes the 2-byte length (126, then 0x012C), making a masked header
  // 2 + 2 + 4 = 8 bytes.
  const size_t lengthBytes = n <= 125 ? 0 : (n <= 0xFFFF ? 2 : 8);
  const size_t headerSize = 2 + lengthBytes + (masked ? 4 : 0);
  // The payload is copied in behind the header and masked where it lies; the frame's memory is
  // never zero-filled first.
  platform::Bytes frame(headerSize);
  frame.reserve(headerSize + n);
  frame[0] = static_cast<uint8_t>(0x80 | static_cast<uint8_t>(opcode) | (isCompressed ? 0x40 : 0));
  if (lengthBytes == 0) {
    frame[1] = static_cast<uint8_t>(n);
  } else if (lengthBytes == 2) {
    frame[1] = 126;
    writeUint16(frame, 2, static_cast<uint16_t>(n));
  } else {
    frame[1] = 127;
    writeUint64(frame, 2, n);
  }
  if (masked) {
    frame[1] |= 0x80;
    if (!platform::secureRandomFill(frame.data() + 2 + lengthBytes, 4)) return {};
  }
  frame.insert(frame.end(), payload.begin(), payload.end());
  if (masked) maskBytes(frame.data() + headerSize, n, frame.data() + 2 + lengthBytes);
  return frame;
}

}  // namespace qor
