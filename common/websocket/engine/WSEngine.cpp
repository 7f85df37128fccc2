/*
 * Drives one client WebSocket connection from connecting the transport, through the HTTP upgrade,
 * to framed messaging and the close handshake. start registers the engine weakly with the
 * transport, framer, HTTP handler and collector, then connects. A Connected state sends the
 * upgrade request. Received bytes go to the HTTP handler until the answer is accepted, then
 * straight to the framer, whose frames pass through frameProcessed into the collector and return
 * through didForm as events. Outgoing messages are posted to the serial write queue, where admits
 * checks the shared send state before each frame is handed to the transport. Every failure goes
 * through fail, which acts once per connection.
 */
#include "qor/common/websocket/engine/WSEngine.h"

#include "qor/common/websocket/WSError.h"
#include "qor/common/websocket/http/FoundationHTTPHandler.h"
#include "qor/common/websocket/http/HTTPWSHeader.h"
#include "qor/common/websocket/framer/WSFramer.h"
#include "qor/common/websocket/security/FoundationSecurity.h"
#include "qor/platform/http/HTTPCookie.h"
#include "qor/platform/http/HTTPCookieStorage.h"

namespace qor::inline v2 {

namespace {

// RFC 6455, section 5.5: control frames carry at most 125 bytes.
constexpr size_t kMaximumControlPayload = 125;

// Unlike isControlFrame in FrameCodes.h, this counts pong, so an outgoing pong is held to the
// 125-byte limit too.
constexpr bool isControlOpCode(FrameOpCode op) {
  return op == FrameOpCode::connectionClose || op == FrameOpCode::ping || op == FrameOpCode::pong;
}

}  // namespace

std::shared_ptr<WSEngine> WSEngine::create(std::shared_ptr<Transport> transport,
                                           std::shared_ptr<CertificatePinning> certPinner,
                                           std::shared_ptr<HeaderValidator> headerValidator,
                                           std::shared_ptr<HTTPHandler> httpHandler, std::shared_ptr<Framer> framer,
                                           std::shared_ptr<CompressionHandler> compressionHandler) {
  // The constructor is protected, so make_shared cannot reach it; every engine is owned by a
  // shared_ptr, which weak_from_this relies on.
  return std::shared_ptr<WSEngine>(new WSEngine(std::move(transport), std::move(certPinner), std::move(headerValidator),
                                                std::move(httpHandler), std::move(framer),
                                                std::move(compressionHandler)));
}

WSEngine::WSEngine(std::shared_ptr<Transport> transport, std::shared_ptr<CertificatePinning> certPinner,
                   std::shared_ptr<HeaderValidator> headerValidator, std::shared_ptr<HTTPHandler> httpHandler,
                   std::shared_ptr<Framer> framer, std::shared_ptr<CompressionHandler> compressionHandler)
    : transport_(std::move(transport)),
      framer_(framer ? std::move(framer) : WSFramer::create(false)),
      httpHandler_(httpHandler ? std::move(httpHandler) : FoundationHTTPHandler::create()),
      compressionHandler_(std::move(compressionHandler)),
      certPinner_(std::move(certPinner)),
      headerChecker_(headerValidator ? std::move(headerValidator) : std::make_shared<FoundationSecurity>(false)),
      writeQueue_(platform::SerialQueue::create("com.qor.websocket.engine.write")) {
  // Tells the framer whether compression will be offered at all; whether it was actually
  // negotiated is only known in upgradeAccepted.
  framer_->updateCompression(compressionHandler_ != nullptr);
}

std::shared_ptr<EngineDelegate> WSEngine::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void WSEngine::registerDelegate(std::weak_ptr<EngineDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

bool WSEngine::canSend() const {
  std::lock_guard lock(mutex_);
  return canSend_;
}

// canSend_ and didUpgrade_ always change together, so the write queue and the receive path never
// disagree about whether the upgrade happened.
void WSEngine::setOpen(bool open) {
  std::lock_guard lock(mutex_);
  canSend_ = open;
  didUpgrade_ = open;
}

// The delegate is locked once per event and called with no lock held, so it may call back into the
// engine.
void WSEngine::report(WebSocketEvent event) {
  if (auto d = delegate()) d->didReceive(std::move(event));
}

// Starting and stopping.

void WSEngine::start(const platform::URLRequest& request) {
  {
    std::lock_guard lock(mutex_);
    // A second start on a live connection is ignored and keeps its request; after a completed stop
    // canSend_ is false and the engine can be started again.
    if (canSend_) return;
    request_ = request;
  }
  // These per-connection flags are cleared before connect is called, so no state from the new
  // transport can reach stale values.
  failed_ = false;
  closeQueued_ = false;
  closeReceived_ = false;

  // Every collaborator holds the engine weakly, so they never keep it alive.
  std::weak_ptr<WSEngine> weak = weak_from_this();
  transport_->registerDelegate(weak);
  framer_->registerDelegate(weak);
  httpHandler_->registerDelegate(weak);
  frameHandler_.setDelegate(weak);
  // A frame or message cut off by an earlier connection must not run into this one's first frame.
  framer_->reset([weak] {
    if (auto self = weak.lock()) self->frameHandler_.reset();
  });

  // Without a URL the delegates are registered and the codec is reset, but no connection is
  // attempted.
  if (!request.url()) return;
  transport_->connect(*request.url(), request.timeoutInterval(), certPinner_);
}

void WSEngine::stop(uint16_t closeCode) {
  // The code goes big-endian into the two-byte close payload: for 1000 (0x03E8) the bytes are 0x03
  // and 0xE8.
  platform::Bytes payload{static_cast<uint8_t>(closeCode >> 8), static_cast<uint8_t>(closeCode & 0xFF)};
  std::weak_ptr<WSEngine> weak = weak_from_this();
  // The disconnect waits for the write completion, so the close frame reaches the transport before
  // the connection is torn down. If admits refuses the frame, the completion never runs and
  // nothing is disconnected.
  writeData(std::move(payload), FrameOpCode::connectionClose, [weak] {
    if (auto self = weak.lock()) {
      self->setOpen(false);
      self->forceStop();
    }
  });
}

void WSEngine::forceStop() { transport_->disconnect(); }

void WSEngine::fail(ErrorPtr error) {
  // exchange makes only the first failure of a connection act; later failures from any queue
  // return here.
  if (failed_.exchange(true)) return;
  if (canSend()) {
    const auto* wsError = errorAs<WSError>(error);
    // The close frame carries the WSError's own code when there is one; any other error closes
    // with 1000.
    stop(wsError ? wsError->code() : rawCode(CloseCode::normal));
  } else {
    // Before the upgrade no close frame can go, but the connection must not stay open.
    forceStop();
  }
  report(WebSocketEvent::Error{std::move(error)});
}

// Sending.

void WSEngine::writeString(const std::string& string, WriteCompletion completion) {
  // A compressed message depends on the negotiated compressor state, so it must be built on the
  // write queue in order.
  if (compressionHandler_) {
    writeData(platform::bytesFromString(string), FrameOpCode::textFrame, std::move(completion));
    return;
  }
  // Without compression a frame owes nothing to the connection's state, so it is built here, straight
  // from the caller's text: a large message is copied once, not twice.
  auto frame = framer_->createWriteFrame(
      FrameOpCode::textFrame, {reinterpret_cast<const uint8_t*>(string.data()), string.size()}, false);
  writeQueue_->postFor(weak_from_this(), [frame = std::move(frame), size = string.size(),
                                          completion = std::move(completion)](
                                             const std::shared_ptr<WSEngine>& self) mutable {
    // The frame is built before admission, but it is still admitted on the write queue, so it
    // keeps its order against close frames and state changes.
    if (!frame.empty() && self->admits(FrameOpCode::textFrame, size)) {
      self->hand(std::move(frame), std::move(completion));
    }
  });
}

void WSEngine::writeData(platform::Bytes data, FrameOpCode opcode, WriteCompletion completion) {
  // Posting to the serial queue keeps frames in the order of the write calls, and admission is
  // judged when the frame is built, not when the call was made.
  writeQueue_->postFor(weak_from_this(), [data = std::move(data), opcode, completion = std::move(completion)](
                                             const std::shared_ptr<WSEngine>& self) {
    self->send(data, opcode, completion);
  });
}

bool WSEngine::admits(FrameOpCode opcode, size_t payloadSize) {
  QOR_DCHECK_ON_QUEUE(writeQueue_);
  // An engine that has not upgraded, or has stopped, drops the frame silently without calling the
  // completion.
  if (!canSend()) return false;
  if (isControlOpCode(opcode) && payloadSize > kMaximumControlPayload) return false;
  // Nothing may follow our close frame (RFC 6455, section 5.5.1), a second close included.
  if (closeQueued_) return false;
  // closeQueued_ is set as the close frame is admitted. For example, two stop calls send only the
  // first close frame.
  if (opcode == FrameOpCode::connectionClose) closeQueued_ = true;
  return true;
}

void WSEngine::send(const platform::Bytes& data, FrameOpCode opcode, WriteCompletion completion) {
  if (!admits(opcode, data.size())) return;
  platform::OptBytes compressed;
  // Control frames are never compressed. The shared lock lets compression run alongside
  // decompression but not while upgradeAccepted loads the negotiated parameters.
  if (compressionHandler_ && isDataOpCode(opcode)) {
    std::shared_lock lock(compressionMutex_);
    compressed = compressionHandler_->compress(data);
  }
  // The framer is told whether the payload was compressed so it can mark the frame accordingly.
  auto frame = framer_->createWriteFrame(opcode, compressed ? *compressed : data, compressed.has_value());
  if (frame.empty()) return;  // no masking key could be made
  hand(std::move(frame), std::move(completion));
}

void WSEngine::hand(platform::Bytes frame, WriteCompletion completion) {
  if (!completion) {
    transport_->write(std::move(frame), nullptr);
    return;
  }
  // The completion runs whether or not the write failed, because the transport's error is
  // discarded.
  transport_->write(std::move(frame), [completion = std::move(completion)](const ErrorPtr&) { completion(); });
}

// Transport states, on the transport's queue.

void WSEngine::connectionChanged(const ConnectionState& state) {
  if (const auto* received = state.as<ConnectionState::Receive>()) {
    receive(received->data);
  } else if (state.as<ConnectionState::Connected>()) {
    sendUpgradeRequest();
  } else if (state.as<ConnectionState::Failed>() || state.as<ConnectionState::Cancelled>()) {
    std::weak_ptr<WSEngine> weak = weak_from_this();
    // A terminal state is routed through the framer's queue, so frames received before it are
    // formed into events before the end is reported.
    framer_->afterReceived([weak, state] {
      if (auto self = weak.lock()) self->connectionEnded(state);
    });
  } else if (failed_) {
    return;
  } else if (const auto* viability = state.as<ConnectionState::Viability>()) {
    report(WebSocketEvent::ViabilityChanged{viability->isViable});
  } else if (const auto* better = state.as<ConnectionState::ShouldReconnect>()) {
    report(WebSocketEvent::ReconnectSuggested{better->betterPathAvailable});
  }
  // Waiting: the transport decides whether a failure follows.
}

void WSEngine::sendUpgradeRequest() {
  if (failed_) return;
  std::optional<platform::URLRequest> request;
  {
    std::lock_guard lock(mutex_);
    // The request is copied out under the lock, so the handler and transport calls below run with
    // no lock held.
    request = request_;
  }
  if (!request) return;
  // What an earlier handshake left unread must not be taken for this answer.
  httpHandler_->reset();
  // The key is kept so that upgradeAccepted can check the server's accept header against it.
  secKeyValue_ = HTTPWSHeader::generateWebSocketKey();
  auto upgrade = HTTPWSHeader::createUpgrade(*request, framer_->supportsCompression(), secKeyValue_);
  auto bytes = httpHandler_->convert(upgrade);
  // With an empty request or key the server has nothing to answer, so the connection is ended now.
  // Because canSend is still false, fail disconnects instead of sending a close.
  if (bytes.empty() || secKeyValue_.empty()) {
    // Nothing the server could answer: end now rather than wait for an answer that cannot come.
    fail(nullptr);
    return;
  }
  transport_->write(std::move(bytes), nullptr);
}

void WSEngine::receive(const platform::Bytes& data) {
  if (failed_) return;
  if (didUpgrade_) {
    framer_->add(data);
    return;
  }
  // Parsing may call didReceiveHTTP synchronously, so by the next line didUpgrade_ may already be
  // true or failed_ may be set.
  const int64_t offset = httpHandler_->parse(data);
  // A refused answer also ends at an offset: its body is no frame and goes nowhere.
  if (offset <= 0 || failed_ || !didUpgrade_) return;
  // Frames sent right behind the answer arrive in the same chunk. For example, 300 bytes with the
  // answer ending at offset 200 give the framer the last 100 bytes.
  if (static_cast<size_t>(offset) < data.size()) {
    framer_->add(platform::Bytes(data.begin() + offset, data.end()));
  }
}

void WSEngine::connectionEnded(const ConnectionState& state) {
  if (state.as<ConnectionState::Cancelled>()) {
    report(WebSocketEvent::Cancelled{});
    return;
  }
  // After the server's close frame the end of the stream is the close handshake's own end.
  if (closeReceived_) return;
  // Only Failed or Cancelled states are routed here, so after the Cancelled branch the Failed case
  // always exists.
  fail(state.as<ConnectionState::Failed>()->error);
}

// The upgrade answer, from inside the HTTP handler's parse (transport's queue).

void WSEngine::didReceiveHTTP(const HTTPEvent& event) {
  if (failed_) return;
  if (const auto* failure = event.as<HTTPEvent::Failure>()) {
    fail(failure->error);
    return;
  }
  upgradeAccepted(event.as<HTTPEvent::Success>()->headers);
}

void WSEngine::upgradeAccepted(const HeaderFields& headers) {
  // The check uses the key this connection sent, so an answer meant for another key fails the
  // connection.
  if (auto error = headerChecker_->validate(headers, secKeyValue_)) {
    fail(std::move(error));
    return;
  }
  // The compressor and the codec's RSV1 rule are settled before the first frame can be sent or read.
  if (compressionHandler_) {
    // The exclusive lock keeps compress and decompress out while the compressor takes its
    // parameters from the headers.
    std::unique_lock lock(compressionMutex_);
    compressionHandler_->load(headers);
    framer_->updateCompressionNegotiated(compressionHandler_->isNegotiated());
  }
  // Sending opens only after compression is settled, so no frame can be built with the wrong
  // compression setting.
  setOpen(true);

  std::optional<platform::URL> url;
  {
    std::lock_guard lock(mutex_);
    if (request_) url = request_->url();
  }
  // Cookies from the upgrade answer go into the shared cookie storage, scoped to the request's
  // URL.
  if (url) {
    auto storage = platform::HTTPCookieStorage::sharedHTTPCookieStorage();
    for (const auto& cookie : platform::HTTPCookie::cookiesWithResponseHeaderFields(headers, *url)) {
      storage->setCookie(cookie);
    }
  }
  report(WebSocketEvent::Connected{headers});
}

// Frames and messages, on the codec's queue.

void WSEngine::frameProcessed(FrameEvent event) {
  if (failed_) return;
  if (const auto* error = event.as<FrameEvent::Error>()) {
    fail(error->error);
    return;
  }
  frameHandler_.add(std::move(event.as<FrameEvent::Frame>()->frame));
}

DecompressResult WSEngine::decompress(const platform::Bytes& data, bool isFinal) {
  // Reached only if the collector sees a compressed frame when this engine has no compressor; the
  // message then fails with 1007.
  if (!compressionHandler_) return WSError(ErrorType::compressionError, "no compression handler", 1007);
  std::shared_lock lock(compressionMutex_);
  return compressionHandler_->decompress(data, isFinal);
}

void WSEngine::didForm(FrameCollector::Event event) {
  using Event = FrameCollector::Event;
  if (failed_) return;
  if (auto* text = event.as<Event::Text>()) {
    report(WebSocketEvent::Text{std::move(text->string)});
  } else if (auto* binary = event.as<Event::Binary>()) {
    report(WebSocketEvent::Binary{std::move(binary->data)});
  } else if (auto* pong = event.as<Event::Pong>()) {
    report(WebSocketEvent::Pong{std::move(pong->data)});
  } else if (const auto* ping = event.as<Event::Ping>()) {
    // The ping is reported before the pong is queued, so the delegate sees every ping even when
    // automatic replies are off.
    report(WebSocketEvent::Ping{ping->data});
    // The pong echoes the ping's payload, or an empty payload if the ping had none.
    if (respondToPingWithPong()) writeData(ping->data.value_or(platform::Bytes{}), FrameOpCode::pong, nullptr);
  } else if (const auto* error = event.as<Event::Error>()) {
    fail(error->error);
  } else if (const auto* closed = event.as<Event::Closed>()) {
    // This is set before stop, so the transport ending after the close handshake is not reported
    // as a failure.
    closeReceived_ = true;
    report(WebSocketEvent::Disconnected{closed->reason, closed->code});
    // Echoes the server's code in our own close frame; if our close frame was already sent, admits
    // drops this one.
    stop(closed->code);
  }
}

}  // namespace qor
