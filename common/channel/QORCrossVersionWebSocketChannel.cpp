/*
 * Adapts QOREngineWebSocket to the QORSerialWebSocketChannel contract. The connection hooks
 * (hasURL, isOpen, open, close, sendText, timeoutInterval) forward to the socket. The socket's
 * delegate callbacks become the base's connectionOpened, connectionLost, connectionFailed and
 * answerArrived. Every text received is passed on as an answer with status 101, and the base reads
 * any server error from its JSON. Each method asserts, in Debug builds only, that it runs on the
 * channel's sequence.
 */
#include "qor/common/channel/QORCrossVersionWebSocketChannel.h"

#include "qor/platform/SystemLog.h"

namespace qor::inline v2 {

namespace {

// The status of an answer that arrived as a text message.
constexpr int64_t kAnswerStatus = 101;

}  // namespace

std::shared_ptr<QORCrossVersionWebSocketChannel> QORCrossVersionWebSocketChannel::create() {
  return create(QOREngineWebSocket::create(makeUrlRequest()));
}

std::shared_ptr<QORCrossVersionWebSocketChannel> QORCrossVersionWebSocketChannel::create(
    std::shared_ptr<QOREngineWebSocket> socket) {
  // Uses new because the constructor is protected. The delegate is set here, after construction,
  // because setDelegate needs the channel as a shared_ptr.
  auto channel = std::shared_ptr<QORCrossVersionWebSocketChannel>(new QORCrossVersionWebSocketChannel(std::move(socket)));
  channel->socket_->setDelegate(channel);
  return channel;
}

QORCrossVersionWebSocketChannel::QORCrossVersionWebSocketChannel(std::shared_ptr<QOREngineWebSocket> socket)
    : socket_(std::move(socket)) {}

// The connection: the adapter.

bool QORCrossVersionWebSocketChannel::hasURL() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return socket_->urlRequest().url().has_value();
}

bool QORCrossVersionWebSocketChannel::isOpen() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return socket_->isConnected();
}

void QORCrossVersionWebSocketChannel::open(bool renew) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (renew) {
    // renew comes from the base: it is true when a reconnection was asked for or when a timeout
    // marked the connection stale.
    socket_->reconnect();
  } else {
    socket_->connect();
  }
}

void QORCrossVersionWebSocketChannel::close() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  socket_->disconnect();
}

void QORCrossVersionWebSocketChannel::sendText(const std::string& text) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  socket_->sendWithString(text);
}

double QORCrossVersionWebSocketChannel::timeoutInterval() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return socket_->urlRequest().timeoutInterval();
}

void QORCrossVersionWebSocketChannel::handleReceivedMessage(const std::string& text) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // answerArrived copies the bytes it passes to the waiting block, so this local copy can be wiped
  // once that call returns.
  auto answer = platform::bytesFromString(text);
  answerArrived(answer, kAnswerStatus);
  platform::secureWipe(answer);
}

// Adapter messages, on the main queue.

void QORCrossVersionWebSocketChannel::engineWebSocketDidConnectWithHeaders(const Socket&, const platform::Json&) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  connectionOpened();
}

void QORCrossVersionWebSocketChannel::engineWebSocketDidDisconnectWithReason(const Socket&, const std::string& reason,
                                                                             uint16_t code) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // The close code and reason are only logged. The waiting exchange sees a lost connection
  // whatever they are.
  platform::systemLog(platform::LogLevel::info, "close code: " + std::to_string(code) + ", \nreason: " + reason);
  connectionLost();
}

void QORCrossVersionWebSocketChannel::engineWebSocketDidReceiveText(const Socket&, const std::string& text) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  handleReceivedMessage(text);
}

void QORCrossVersionWebSocketChannel::engineWebSocketDidReceiveError(const Socket&,
                                                                     const std::optional<platform::Error>& error) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // A missing error, or one with code 0, ends a waiting answer as a lost connection in the base.
  connectionFailed(error);
}

void QORCrossVersionWebSocketChannel::engineWebSocketDidCancel(const Socket&) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // A cancel is handled the same way as a disconnect.
  connectionLost();
}

}  // namespace qor
