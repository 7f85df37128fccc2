/*
 * A WebSocket client that wraps an engine. Commands such as connect, disconnect and the writes go
 * straight to the engine. The engine's events come back through didReceive, which posts each one
 * to the callback queue, where the delegate and then the onEvent block see it. One mutex guards
 * the delegate, the block, the request and the queue, so each can be read and replaced from any
 * thread. connect registers the socket as the engine's delegate before starting it with the
 * current request.
 */
#include "qor/common/websocket/client/WebSocket.h"

#include "qor/common/websocket/engine/NativeEngine.h"
#include "qor/common/websocket/engine/WSEngine.h"
#include "qor/common/websocket/transport/FoundationTransport.h"
#include "qor/common/websocket/transport/TCPTransport.h"
#include "qor/platform/OSVersion.h"

namespace qor::inline v2 {

namespace {

std::shared_ptr<Engine> makeEngine(bool useCustomEngine, std::shared_ptr<CertificatePinning> certPinner,
                                   std::shared_ptr<CompressionHandler> compressionHandler) {
  // The URL session's WebSocket task exists from system 13 on; the pinner and the compression
  // handler have no say there.
  if (!useCustomEngine && platform::isOperatingSystemAtLeast({13, 0, 0})) return NativeEngine::create();
  std::shared_ptr<Transport> transport;
  // The custom engine picks its transport by system version: TCPTransport from 12 on,
  // FoundationTransport before that.
  if (platform::isOperatingSystemAtLeast({12, 0, 0})) {
    transport = TCPTransport::create();
  } else {
    transport = FoundationTransport::create();
  }
  return WSEngine::create(std::move(transport), std::move(certPinner), nullptr, nullptr, nullptr,
                          std::move(compressionHandler));
}

}  // namespace

std::shared_ptr<WebSocket> WebSocket::create(platform::URLRequest request, std::shared_ptr<Engine> engine) {
  return std::shared_ptr<WebSocket>(new WebSocket(std::move(request), std::move(engine)));
}

std::shared_ptr<WebSocket> WebSocket::create(platform::URLRequest request,
                                             std::shared_ptr<CertificatePinning> certPinner,
                                             std::shared_ptr<CompressionHandler> compressionHandler,
                                             bool useCustomEngine) {
  return create(std::move(request), makeEngine(useCustomEngine, std::move(certPinner), std::move(compressionHandler)));
}

WebSocket::WebSocket(platform::URLRequest request, std::shared_ptr<Engine> engine)
    : engine_(std::move(engine)), request_(std::move(request)), callbackQueue_(platform::MainQueue::shared()) {}

std::shared_ptr<WebSocketDelegate> WebSocket::delegate() const {
  std::lock_guard lock(mutex_);
  // The delegate is held weakly: lock yields null once its owner has released it, and deliver then
  // skips it.
  return delegate_.lock();
}

void WebSocket::setDelegate(std::weak_ptr<WebSocketDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

WebSocket::EventBlock WebSocket::onEvent() const {
  std::lock_guard lock(mutex_);
  // Returns a copy of the block, so the caller can invoke it after the lock is released.
  return onEvent_;
}

void WebSocket::setOnEvent(EventBlock onEvent) {
  std::lock_guard lock(mutex_);
  onEvent_ = std::move(onEvent);
}

platform::URLRequest WebSocket::request() const {
  std::lock_guard lock(mutex_);
  return request_;
}

void WebSocket::setRequest(platform::URLRequest request) {
  std::lock_guard lock(mutex_);
  request_ = std::move(request);
}

std::shared_ptr<platform::Queue> WebSocket::callbackQueue() const {
  std::lock_guard lock(mutex_);
  return callbackQueue_;
}

void WebSocket::setCallbackQueue(std::shared_ptr<platform::Queue> queue) {
  std::lock_guard lock(mutex_);
  callbackQueue_ = std::move(queue);
}

bool WebSocket::respondToPingWithPong() const {
  // Only a WSEngine has this setting; any other engine reports true here, and the setter leaves it
  // untouched.
  if (auto* engine = dynamic_cast<WSEngine*>(engine_.get())) return engine->respondToPingWithPong();
  return true;
}

void WebSocket::setRespondToPingWithPong(bool respond) {
  if (auto* engine = dynamic_cast<WSEngine*>(engine_.get())) engine->setRespondToPingWithPong(respond);
}

void WebSocket::connect() {
  // The engine gets the socket as its delegate before start, so events from the start onward reach
  // didReceive.
  engine_->registerDelegate(weak_from_this());
  // The request is read under the lock at this moment, so a setRequest made before connect decides
  // which request the engine starts with.
  engine_->start(request());
}

void WebSocket::disconnect(uint16_t closeCode) { engine_->stop(closeCode); }

void WebSocket::forceDisconnect() { engine_->forceStop(); }

// Binary, text-data, ping and pong writes all go through writeData and differ only in their
// opcode; writeString uses the engine's own string path.
void WebSocket::writeData(platform::Bytes data, Completion completion) {
  engine_->writeData(std::move(data), FrameOpCode::binaryFrame, std::move(completion));
}

void WebSocket::writeString(const std::string& string, Completion completion) {
  engine_->writeString(string, std::move(completion));
}

void WebSocket::writeStringData(platform::Bytes data, Completion completion) {
  engine_->writeData(std::move(data), FrameOpCode::textFrame, std::move(completion));
}

void WebSocket::writePing(platform::Bytes data, Completion completion) {
  engine_->writeData(std::move(data), FrameOpCode::ping, std::move(completion));
}

void WebSocket::writePong(platform::Bytes data, Completion completion) {
  engine_->writeData(std::move(data), FrameOpCode::pong, std::move(completion));
}

void WebSocket::didReceive(WebSocketEvent event) {
  // The event is moved into the task, so the text or bytes wiped after delivery belong to this
  // task's copy.
  callbackQueue()->postFor(weak_from_this(), [event = std::move(event)](const std::shared_ptr<WebSocket>& self) mutable {
    // Delivery comes before the wipe, so every listener sees the full message; a listener that
    // needs it later must copy it during the call.
    self->deliver(event);
    // A message may carry a decrypted secret: its bytes are wiped once every listener had it.
    if (auto* text = event.as<WebSocketEvent::Text>()) platform::secureWipe(text->string);
    if (auto* binary = event.as<WebSocketEvent::Binary>()) platform::secureWipe(binary->data);
  });
}

void WebSocket::deliver(const WebSocketEvent& event) {
  // The delegate is called first, then the block. Each is fetched under the lock but called
  // outside it, so a listener may replace either without blocking on the mutex.
  if (auto d = delegate()) d->didReceive(event, shared_from_this());
  if (auto block = onEvent()) block(event);
}

}  // namespace qor
