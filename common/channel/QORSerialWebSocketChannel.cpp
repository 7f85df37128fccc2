/*
 * Runs one exchange at a time over a subclass's connection. Prepares and sends wait in waiting_,
 * and startNext starts the front one only while neither prepareBlock_ nor answerBlock_ is set.
 * Each started exchange arms a timeout tagged with exchangeCount_, so a timer left from an earlier
 * exchange does nothing. Subclasses supply the connection hooks and report through
 * connectionOpened, connectionLost, connectionFailed, answerArrived and answerFailed; these finish
 * the pending block and start the next exchange. stale_ marks a connection that timed out and
 * makes the next prepare reopen it.
 */
#include "qor/common/channel/QORSerialWebSocketChannel.h"

#include <cmath>

#include "qor/common/storage/QORCommonData.h"
#include "qor/platform/Queue.h"
#include "qor/platform/http/URLError.h"

namespace qor::inline v2 {

namespace {

bool equalsOkInAnyCase(const std::string& text) {
  // Exact two-character match: "ok", "OK", "Ok" and "oK" pass, while " ok" or "okay" do not.
  return text.size() == 2 && (text[0] == 'o' || text[0] == 'O') && (text[1] == 'k' || text[1] == 'K');
}

}  // namespace

platform::URLRequest QORSerialWebSocketChannel::makeUrlRequest() {
  auto host = QORCommonData::webSocketHost();
  // Without a stored host the request has no URL, so hasURL is false and every prepare answers NO.
  platform::URLRequest request(host ? platform::URL::parse(*host) : std::nullopt);
  const platform::Json stored = QORCommonData::httpHeaders();
  platform::HTTPHeaderFields fields;
  // Only string values become header fields; values of any other JSON type are skipped.
  for (const auto& [name, value] : stored.items()) {
    if (value.is_string()) fields.emplace_back(name, value.get<std::string>());
  }
  request.setAllHTTPHeaderFields(fields);
  return request;
}

std::optional<platform::Error> QORSerialWebSocketChannel::errorFromServerMessage(const std::string& text) {
  // Parsed without exceptions. Invalid JSON gives a discarded value, which is not an object, so
  // message stays empty.
  auto json = platform::Json::parse(text, nullptr, false);
  std::string message;
  if (json.is_object()) {
    if (const platform::Json* status = platform::member(json, "status"); status && status->is_object()) {
      message = platform::stringMember(*status, "message").value_or("");
    }
  }
  // Only a status.message of ok, in any case, counts as success. A missing field, invalid JSON or
  // any other text gives an error with code 0 and that text as its message.
  if (equalsOkInAnyCase(message)) return std::nullopt;
  return platform::Error::make(message, 0);
}

// Exchanges.

void QORSerialWebSocketChannel::prepareWithReconnection(bool reconnect, PrepareCompletion completion) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  enqueue({true, reconnect, {}, std::move(completion), nullptr});
}

void QORSerialWebSocketChannel::sendMessage(const platform::Bytes& data, AnswerCompletion completion) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  enqueue({false, false, data, nullptr, std::move(completion)});
}

void QORSerialWebSocketChannel::enqueue(Exchange exchange) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (inPrepareBlock_ && !exchange.isPrepare) {
    // The send that a prepare's block makes belongs to that prepare: it goes out on the connection
    // the prepare got ready, before any other waiting exchange (a later reconnection above all).
    waiting_.push_front(std::move(exchange));
    return;  // finishPrepare starts it
  }
  waiting_.push_back(std::move(exchange));
  startNext();
}

void QORSerialWebSocketChannel::startNext() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // A loop, because an exchange can finish at once without setting a block (no URL, already open,
  // or a send while not open), and the next one is then taken.
  while (!prepareBlock_ && !answerBlock_ && !waiting_.empty()) {
    Exchange next = std::move(waiting_.front());
    waiting_.pop_front();
    if (next.isPrepare) {
      startPrepare(next.reconnect, std::move(next.prepareBlock));
    } else {
      startSend(next.data, std::move(next.answerBlock));
    }
  }
}

void QORSerialWebSocketChannel::startPrepare(bool reconnect, PrepareCompletion block) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (!hasURL()) {
    answerPrepare(std::move(block), false);
    return;
  }
  // After a timeout the connection is reopened even when the caller did not ask for a
  // reconnection.
  const bool renew = reconnect || stale_;
  if (!renew && isOpen()) {
    answerPrepare(std::move(block), true);
    return;
  }
  // A null completion becomes a no-op so that prepareBlock_ still marks a prepare in progress and
  // blocks startNext.
  prepareBlock_ = block ? std::move(block) : [](bool) {};
  armTimeout();
  open(renew);
}

void QORSerialWebSocketChannel::startSend(const platform::Bytes& data, AnswerCompletion block) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (!isOpen()) {
    // The text would be dropped unsent; the caller need not wait for a timeout to learn that.
    auto error = platform::urlError(platform::kURLErrorNetworkConnectionLost);
    // The status is the error's own code, as in the base's other local failures.
    if (block) block(std::nullopt, error, error.code);
    return;
  }
  answerBlock_ = block ? std::move(block) : [](platform::OptBytes, std::optional<platform::Error>, int64_t) {};
  armTimeout();
  sendText(platform::stringFromBytes(data));
}

void QORSerialWebSocketChannel::answerPrepare(PrepareCompletion block, bool ready) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (!block) return;
  // Only the outermost answer resets the flag, so a prepare answered inside another prepare's
  // block does not clear it early.
  const bool outer = !std::exchange(inPrepareBlock_, true);
  block(ready);
  if (outer) inPrepareBlock_ = false;
}

void QORSerialWebSocketChannel::finishPrepare(bool ready) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // prepareBlock_ is cleared before the block runs, so the startNext that follows can start the
  // send the block queued at the front.
  answerPrepare(std::exchange(prepareBlock_, nullptr), ready);
  startNext();
}

void QORSerialWebSocketChannel::finishAnswer(platform::OptBytes data, std::optional<platform::Error> error,
                                             int64_t status) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Cleared before the call, so a send queued by the block waits in waiting_ until startNext runs
  // right after.
  if (auto block = std::exchange(answerBlock_, nullptr)) block(std::move(data), std::move(error), status);
  startNext();
}

void QORSerialWebSocketChannel::armTimeout() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Each arm increments the counter. For example, a timer armed for exchange 3 that fires after
  // exchange 4 has started is ignored.
  const uint64_t exchange = ++exchangeCount_;
  double seconds = timeoutInterval();
  // A request without a usable timeout still gets the platform's default one.
  if (!(seconds > 0) || !std::isfinite(seconds)) seconds = platform::URLRequest::kDefaultTimeoutInterval;
  platform::MainQueue::shared()->postAfterFor(
      platform::seconds(seconds), weak_from_this(),
      [exchange](const std::shared_ptr<QORSerialWebSocketChannel>& self) { self->timedOut(exchange); });
}

void QORSerialWebSocketChannel::timedOut(uint64_t exchange) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (exchange != exchangeCount_) return;
  if (prepareBlock_) {
    // The next prepare then reopens the connection instead of reusing this one.
    stale_ = true;
    finishPrepare(false);
  } else if (answerBlock_) {
    // A late answer must not be taken for the next request's: that connection is done with.
    stale_ = true;
    close();
    auto error = platform::urlError(platform::kURLErrorTimedOut);
    finishAnswer(std::nullopt, error, error.code);
  }
}

// What the connection reports.

void QORSerialWebSocketChannel::connectionOpened() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // A successful open clears stale_ whether or not a prepare is waiting.
  stale_ = false;
  if (prepareBlock_) finishPrepare(true);
}

void QORSerialWebSocketChannel::connectionLost() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Only the pending exchange, if there is one, is failed. With none pending, the next prepare
  // sees the loss through isOpen.
  if (prepareBlock_) {
    finishPrepare(false);
  } else if (answerBlock_) {
    auto error = platform::urlError(platform::kURLErrorNetworkConnectionLost);
    finishAnswer(std::nullopt, error, error.code);
  }
}

void QORSerialWebSocketChannel::connectionFailed(const std::optional<platform::Error>& error) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (prepareBlock_) {
    finishPrepare(false);
    return;
  }
  if (!answerBlock_) return;
  // An error of code 0 (a refused upgrade among them) fails the answer as much as any other.
  if (error && error->code != 0) {
    finishAnswer(std::nullopt, error, error->code);
  } else {
    // Ends the answer as a lost connection, with that error's code as status.
    connectionLost();
  }
}

void QORSerialWebSocketChannel::answerArrived(const platform::Bytes& answer, int64_t status) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (!answerBlock_) return;
  auto text = platform::stringFromBytes(answer);
  // The error is read from the answer's own JSON. The answer bytes are passed on either way, so
  // the caller gets both.
  auto error = errorFromServerMessage(text);
  // The plain-text copy made for parsing is wiped once the error has been read from it.
  platform::secureWipe(text);
  finishAnswer(answer, std::move(error), status);
}

void QORSerialWebSocketChannel::answerFailed(platform::Error error, int64_t status) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // A failure with nothing pending is dropped.
  if (!answerBlock_) return;
  finishAnswer(std::nullopt, std::move(error), status);
}

}  // namespace qor
