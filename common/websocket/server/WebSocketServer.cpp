/*
 * Runs a WebSocket server on one serial queue. `start` binds a listener whose new-connection
 * handler holds the server weakly and calls `accept` on `queue_`, which wraps the socket in a
 * ServerConnection and files it by id. `didReceive` passes each event to the current `onEvent`
 * block and, for `Disconnected`, asks for removal. Both removal paths post to `queue_`, so the
 * table's inserts and erases happen in one order there, while the mutex lets any thread read the
 * table, the listener and the block.
 */
#include "qor/common/websocket/server/WebSocketServer.h"

#include "qor/common/websocket/WSError.h"

namespace qor::inline v2 {

std::shared_ptr<WebSocketServer> WebSocketServer::create() {
  // The constructor is private, so `std::make_shared` cannot reach it and the pointer is built
  // from `new`.
  return std::shared_ptr<WebSocketServer>(new WebSocketServer());
}

WebSocketServer::WebSocketServer() : queue_(platform::SerialQueue::create("com.qor.websocket.server.stream")) {}

ErrorPtr WebSocketServer::start(const std::string& address, uint16_t port) {
  auto listener = platform::NWListener::create(address, port);
  if (!listener) {
    return makeError<WSError>(ErrorType::serverError,
                              "unable to start the listener at: " + address + ":" + std::to_string(port), 0);
  }
  std::weak_ptr<WebSocketServer> weak = weak_from_this();
  // The server owns the listener, so a strong capture here would form a cycle that keeps both
  // alive.
  listener->setNewConnectionHandler([weak](std::shared_ptr<platform::NWConnection> connection) {
    if (auto self = weak.lock()) self->accept(std::move(connection));
  });
  std::shared_ptr<platform::NWListener> previous;
  {
    std::lock_guard lock(mutex_);
    // Swapped under the lock but cancelled after it is released, so the old listener's teardown
    // never runs with `mutex_` held.
    previous = std::exchange(listener_, listener);
  }
  if (previous) previous->cancel();
  // The listener is stored before it starts, so `port()` can already see it.
  listener->start(queue_);
  return nullptr;
}

WebSocketServer::EventBlock WebSocketServer::onEvent() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller runs the block without the lock, and the block may itself call
  // `setOnEvent`.
  return onEvent_;
}

void WebSocketServer::setOnEvent(EventBlock onEvent) {
  std::lock_guard lock(mutex_);
  onEvent_ = std::move(onEvent);
}

uint16_t WebSocketServer::port() const {
  std::lock_guard lock(mutex_);
  return listener_ ? listener_->port() : 0;
}

std::vector<std::string> WebSocketServer::connectionIDs() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  for (const auto& [id, connection] : connections_) ids.push_back(id);
  return ids;
}

// On the server's queue.
void WebSocketServer::accept(std::shared_ptr<platform::NWConnection> connection) {
  QOR_DCHECK_ON_QUEUE(queue_);
  std::weak_ptr<WebSocketServer> weak = weak_from_this();
  auto made = ServerConnection::create(std::move(connection), weak, [weak](const std::string& id) {
    if (auto self = weak.lock()) self->remove(id);
  });
  std::lock_guard lock(mutex_);
  // `emplace` leaves an existing entry in place, so an id already in the table keeps its first
  // connection.
  connections_.emplace(made->id(), std::move(made));
}

void WebSocketServer::remove(const std::string& id) {
  // Connections call `remove` from their own queues, so the erase is posted to `queue_`, the only
  // place the table changes.
  queue_->postFor(weak_from_this(), [id](const std::shared_ptr<WebSocketServer>& self) {
    std::shared_ptr<ServerConnection> removed;
    {
      std::lock_guard lock(self->mutex_);
      auto found = self->connections_.find(id);
      // Both the close callback and a `Disconnected` event can ask for the same id; the second
      // request finds nothing and returns.
      if (found == self->connections_.end()) return;
      removed = std::move(found->second);
      self->connections_.erase(found);
    }
    // `removed` goes here, outside the lock: the last reference closes its socket.
  });
}

void WebSocketServer::didReceive(const ServerEvent& event) {
  if (auto block = onEvent()) block(event);
  if (const auto* closed = event.as<ServerEvent::Disconnected>()) {
    // The cast yields null for any connection that is not a ServerConnection, and such events
    // cause no removal.
    if (auto connection = std::dynamic_pointer_cast<ServerConnection>(closed->connection)) remove(connection->id());
  }
}

}  // namespace qor
