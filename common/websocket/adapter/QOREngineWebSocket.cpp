/*
 * Adapts a WebSocket to the core services' delegate. The socket is made lazily on the
 * custom-engine path, and its events come back through didReceive, which turns them into delegate
 * calls with JSON headers, plain strings and platform error objects. The command methods and the
 * event handler share the connected flag and the reconnect flag. reconnect on a live connection
 * sets the reconnect flag and disconnects, and the Cancelled event that follows starts the new
 * connection. Every method checks the main-queue sequence in Debug builds.
 */
#include "qor/common/websocket/adapter/QOREngineWebSocket.h"

#include <string_view>

#include "qor/common/websocket/security/FoundationSecurity.h"

namespace qor::inline v2 {

namespace {

// The module that holds the stack's error types, as the platform's bridging names it.
constexpr std::string_view kModuleName = "QORCommon";
// How our own `bridged()` prefixes the type name.
constexpr std::string_view kBridgedPrefix = "qor.";

platform::Json headerObject(const HeaderFields& headers) {
  platform::Json object = platform::Json::object();
  // Names are copied exactly as written; because the source is a map, two names that differ only
  // by case become two separate members.
  for (const auto& [name, value] : headers) object[name] = value;
  return object;
}

}  // namespace

std::shared_ptr<QOREngineWebSocket> QOREngineWebSocket::create(platform::URLRequest request) {
  return std::shared_ptr<QOREngineWebSocket>(new QOREngineWebSocket(std::move(request)));
}

std::shared_ptr<QOREngineWebSocketDelegate> QOREngineWebSocket::delegate() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return delegate_.lock();
}

void QOREngineWebSocket::setDelegate(std::weak_ptr<QOREngineWebSocketDelegate> delegate) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  delegate_ = std::move(delegate);
}

bool QOREngineWebSocket::isConnected() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return isConnected_;
}

std::shared_ptr<WebSocket> QOREngineWebSocket::socket() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (!socket_) {
    // Made only on first use. The socket holds the adapter weakly, so it does not keep the adapter
    // alive; weak_from_this relies on create returning the adapter in a shared_ptr.
    socket_ = WebSocket::create(urlRequest_, std::make_shared<FoundationSecurity>(false), nullptr, true);
    socket_->setDelegate(weak_from_this());
  }
  return socket_;
}

void QOREngineWebSocket::connect() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  socket()->connect();
}

void QOREngineWebSocket::reconnect() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (isConnected()) {
    // While this flag is set, the old connection's close and any error it reports stay silent; the
    // Cancelled event then connects again and clears the flag.
    isShouldReconnect_ = true;
    disconnect();
  } else {
    connect();
  }
}

void QOREngineWebSocket::disconnect() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Close code 1000, a normal closure.
  socket()->disconnect(rawCode(CloseCode::normal));
}

void QOREngineWebSocket::sendWithString(const std::string& text) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  socket()->writeString(text);
}

platform::Error QOREngineWebSocket::errorObject(const AnyError& error) {
  // Platform errors pass through untouched, keeping their domain, code and user info.
  if (const auto* platformError = dynamic_cast<const PlatformError*>(&error)) return platformError->error();
  platform::Error bridged = error.bridged();
  std::string_view domain = bridged.domain;
  // Only the "qor." prefix is dropped: domain "qor.WSError" with code 1 becomes
  // "QORCommon.WSError" with code 1. The user info is not carried over.
  if (domain.substr(0, kBridgedPrefix.size()) == kBridgedPrefix) domain.remove_prefix(kBridgedPrefix.size());
  return platform::Error::make(std::string(kModuleName) + "." + std::string(domain), bridged.code);
}

void QOREngineWebSocket::didReceive(const WebSocketEvent& event, const std::shared_ptr<WebSocket>&) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Held for the call: a delegate may let the adapter go from inside its message.
  auto self = shared_from_this();
  // The delegate is looked up at each use, so one released since the event was posted simply gets
  // nothing.
  auto d = [this] { return delegate(); };
  if (const auto* connected = event.as<WebSocketEvent::Connected>()) {
    isConnected_ = true;
    if (auto target = d()) target->engineWebSocketDidConnectWithHeaders(self, headerObject(connected->headers));
  } else if (const auto* disconnected = event.as<WebSocketEvent::Disconnected>()) {
    // The flag is cleared before the early return, so during a reconnection the adapter reads as
    // disconnected until Cancelled arrives.
    isConnected_ = false;
    // The answer to the close a reconnection sent belongs to the connection being replaced.
    if (isShouldReconnect_) return;
    if (auto target = d()) target->engineWebSocketDidDisconnectWithReason(self, disconnected->reason, disconnected->code);
  } else if (const auto* text = event.as<WebSocketEvent::Text>()) {
    if (auto target = d()) target->engineWebSocketDidReceiveText(self, text->string);
  } else if (const auto* binary = event.as<WebSocketEvent::Binary>()) {
    if (auto target = d()) target->engineWebSocketDidReceiveData(self, binary->data);
  } else if (const auto* failure = event.as<WebSocketEvent::Error>()) {
    isConnected_ = false;
    if (isShouldReconnect_) return;
    std::optional<platform::Error> error;
    // An empty error pointer reaches the delegate as nullopt.
    if (failure->error) error = errorObject(*failure->error);
    if (auto target = d()) target->engineWebSocketDidReceiveError(self, error);
  } else if (event.as<WebSocketEvent::Cancelled>()) {
    isConnected_ = false;
    if (isShouldReconnect_) {
      // The same socket object is reused, so the new connection starts on the same engine with the
      // socket's request.
      connect();
      isShouldReconnect_ = false;
      return;
    }
    // Only a cancellation with no reconnection pending reaches the delegate.
    if (auto target = d()) target->engineWebSocketDidCancel(self);
  }
  // Pings, pongs, viability and better paths are not passed on.
}

}  // namespace qor
