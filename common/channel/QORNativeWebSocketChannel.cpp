/*
 * Drives a URL-session WebSocket task for QORSerialWebSocketChannel. create registers the task
 * type, builds the channel and only then calls setup, which needs shared_from_this. setup makes
 * the operation queue, a session that holds the channel weakly as its delegate, and a first task.
 * Session callbacks and the task's send and receive completions arrive on the operation queue.
 * Each is posted through onMain with only a weak reference, and the main-queue steps drop any
 * event whose task is no longer task_. isOpen_ becomes true only in opened; open, close, closed,
 * completed and sendFailed clear it.
 */
#include "qor/common/channel/QORNativeWebSocketChannel.h"

#include "qor/common/websocket/urlsession/EngineWebSocketTask.h"
#include "qor/platform/Queue.h"
#include "qor/platform/SystemLog.h"

namespace qor::inline v2 {

using platform::URLSessionWebSocketMessage;

std::shared_ptr<QORNativeWebSocketChannel> QORNativeWebSocketChannel::create() { return create(makeUrlRequest()); }

std::shared_ptr<QORNativeWebSocketChannel> QORNativeWebSocketChannel::create(platform::URLRequest request) {
  EngineWebSocketTask::registerWithURLSession();
  auto channel = std::shared_ptr<QORNativeWebSocketChannel>(new QORNativeWebSocketChannel(std::move(request)));
  channel->setup();
  return channel;
}

void QORNativeWebSocketChannel::setup() {
  operationQueue_ = platform::OperationQueue::create();
  session_ = platform::URLSession::create(platform::URLSession::Configuration{}, weakSelf(), operationQueue_);
  task_ = webSocketTask();
  isOpen_ = false;
}

QORNativeWebSocketChannel::TaskPtr QORNativeWebSocketChannel::webSocketTask() {
  return session_->webSocketTaskWithRequest(request_);
}

std::weak_ptr<QORNativeWebSocketChannel> QORNativeWebSocketChannel::weakSelf() {
  // Works only once a shared_ptr owns the channel, which is why setup runs after construction and
  // not in the constructor.
  return std::static_pointer_cast<QORNativeWebSocketChannel>(shared_from_this());
}

void QORNativeWebSocketChannel::onMain(std::function<void(QORNativeWebSocketChannel&)> step) {
  platform::MainQueue::shared()->postFor(weakSelf(), [step = std::move(step)](const std::shared_ptr<QORNativeWebSocketChannel>& self) {
    step(*self);
  });
}

int64_t QORNativeWebSocketChannel::upgradeStatus() const {
  // Gives 0 while there is no task or no HTTP response to the upgrade yet; otherwise it gives that
  // response's status code.
  auto response = task_ ? task_->response() : std::nullopt;
  return response ? response->statusCode : 0;
}

// The connection: a task of the channel's session.

bool QORNativeWebSocketChannel::hasURL() const { return request_.url().has_value(); }

double QORNativeWebSocketChannel::timeoutInterval() const { return request_.timeoutInterval(); }

void QORNativeWebSocketChannel::open(bool) {
  // Whether asked to reconnect or not, the task before is done with: it must not stay open.
  if (auto previous = std::exchange(task_, webSocketTask())) previous->cancel();
  // The channel stays not open until the new task's open callback reaches opened.
  isOpen_ = false;
  // webSocketTaskWithRequest can return no task. The prepare is then answered NO through
  // connectionLost, posted to the main queue, so the answer comes after open returns.
  if (!task_) {
    onMain([](QORNativeWebSocketChannel& self) { self.connectionLost(); });
    return;
  }
  // The receive loop is set up on the new task before the task is resumed.
  receiveNext(task_);
  task_->resume();
}

void QORNativeWebSocketChannel::close() {
  // Only the current task gets a normal close. isOpen_ is cleared at once and does not wait for
  // the session's close callback.
  if (task_) task_->cancelWithCloseCode(platform::URLSessionWebSocketTask::kCloseCodeNormalClosure, std::nullopt);
  isOpen_ = false;
}

void QORNativeWebSocketChannel::sendText(const std::string& text) {
  std::weak_ptr<QORNativeWebSocketChannel> weak = weakSelf();
  // The task keeps this completion until the send ends: holding the task here would keep both alive.
  std::weak_ptr<platform::URLSessionWebSocketTask> weakTask = task_;
  task_->sendMessage(URLSessionWebSocketMessage::withString(text), [weak, weakTask](std::optional<platform::Error> error) {
    // A successful send reports nothing; its answer comes through the receive loop.
    if (!error) return;
    auto self = weak.lock();
    auto task = weakTask.lock();
    // If the channel is gone, or nothing holds the task any more, the failure is dropped.
    if (self && task) {
      self->onMain([task, error = *error](QORNativeWebSocketChannel& channel) { channel.sendFailed(task, error); });
    }
  });
}

// Every message of the task is taken, so that one nobody waits for is dropped rather than taken
// later for the next request's answer. The loop ends at the first failure.
void QORNativeWebSocketChannel::receiveNext(const TaskPtr& task) {
  std::weak_ptr<QORNativeWebSocketChannel> weak = weakSelf();
  std::weak_ptr<platform::URLSessionWebSocketTask> weakTask = task;
  task->receiveMessageWithCompletionHandler(
      [weak, weakTask](std::optional<URLSessionWebSocketMessage> message, std::optional<platform::Error> error) {
        auto self = weak.lock();
        auto current = weakTask.lock();
        // A completion for a task that was released, or for a destroyed channel, is ignored.
        if (!self || !current) return;
        // Only a delivered message sets up the next receive. On an error the loop stops, but the
        // error still reaches received.
        if (message) self->receiveNext(current);
        self->onMain([current, message = std::move(message), error = std::move(error)](QORNativeWebSocketChannel& channel) {
          channel.received(current, message, error);
        });
      });
}

// Session messages: moved to the main queue.

void QORNativeWebSocketChannel::urlSessionWebSocketTaskDidOpenWithProtocol(const std::shared_ptr<platform::URLSession>&,
                                                                           const TaskPtr& task,
                                                                           const std::optional<std::string>&) {
  // Each callback carries its task so that the main-queue step can tell a current task from one
  // that was replaced.
  onMain([task](QORNativeWebSocketChannel& self) { self.opened(task); });
}

void QORNativeWebSocketChannel::urlSessionWebSocketTaskDidCloseWithCode(const std::shared_ptr<platform::URLSession>&,
                                                                        const TaskPtr& task, int64_t closeCode,
                                                                        const platform::OptBytes& reason) {
  onMain([task, closeCode, reason](QORNativeWebSocketChannel& self) { self.closed(task, closeCode, reason); });
}

void QORNativeWebSocketChannel::urlSessionTaskDidCompleteWithError(const std::shared_ptr<platform::URLSession>&,
                                                                   const TaskPtr& task,
                                                                   const std::optional<platform::Error>& error) {
  onMain([task, error](QORNativeWebSocketChannel& self) { self.completed(task, error); });
}

// On the main queue.

void QORNativeWebSocketChannel::opened(const TaskPtr& task) {
  if (!isCurrent(task)) return;
  isOpen_ = true;
  connectionOpened();
}

void QORNativeWebSocketChannel::closed(const TaskPtr& task, int64_t code, const platform::OptBytes& reason) {
  // Logged before the isCurrent check, so the close of a replaced task is still logged.
  platform::systemLog(platform::LogLevel::info, "close code: " + std::to_string(code) + ", \nreason: " +
                                                    platform::stringFromBytes(reason.value_or(platform::Bytes{})));
  if (!isCurrent(task)) return;
  isOpen_ = false;
  // The current task is cancelled and marked not open, then the waiting exchange sees a lost
  // connection.
  task->cancel();
  connectionLost();
}

void QORNativeWebSocketChannel::completed(const TaskPtr& task, const std::optional<platform::Error>& error) {
  if (!isCurrent(task)) return;
  isOpen_ = false;
  // The base turns a missing error, or one with code 0, into a lost connection.
  connectionFailed(error);
}

void QORNativeWebSocketChannel::sendFailed(const TaskPtr& task, const platform::Error& error) {
  // Logged even when the task has been replaced.
  platform::systemLog(platform::LogLevel::warning, error.localizedDescription());
  if (!isCurrent(task)) return;
  task->cancel();
  isOpen_ = false;
  // Status 0: the send failed, so the exchange has no answer status to report.
  answerFailed(error, 0);
}

void QORNativeWebSocketChannel::received(const TaskPtr& task, const std::optional<URLSessionWebSocketMessage>& message,
                                         const std::optional<platform::Error>& error) {
  if (!isCurrent(task)) return;
  // With neither a message nor an error, nothing is answered and the exchange is left to its
  // timeout.
  if (!message) {
    if (error) answerFailed(*error, upgradeStatus());
    return;
  }
  // A text message is converted to bytes and binary data passes as it is. The status is the HTTP
  // status of the upgrade, not one per message.
  answerArrived(message->type == URLSessionWebSocketMessage::Type::string ? platform::bytesFromString(message->string)
                                                                           : message->data,
                upgradeStatus());
}

}  // namespace qor
