/*
 * Runs each connection on a URL session WebSocket task and passes its news on as events. `start`
 * swaps in the new task under the mutex before it cancels the old one, so `isCurrent` already
 * rejects the old task's callbacks. The receive loop and both session callbacks hold the task
 * weakly and check `isCurrent` before they report anything. `report` looks up the delegate for
 * every event. Writes map each opcode to a call on the stored task.
 */
#include "qor/common/websocket/engine/NativeEngine.h"

#include "qor/common/websocket/WSError.h"
#include "qor/common/websocket/framer/FrameCollector.h"
#include "qor/common/websocket/framer/UTF8.h"
#include "qor/common/websocket/http/HTTPConstants.h"
#include "qor/common/websocket/urlsession/EngineWebSocketTask.h"

namespace qor::inline v2 {

using platform::URLSessionWebSocketMessage;
using platform::URLSessionWebSocketTask;

std::shared_ptr<NativeEngine> NativeEngine::create() { return std::shared_ptr<NativeEngine>(new NativeEngine()); }

std::shared_ptr<EngineDelegate> NativeEngine::delegate() const {
  // Empty once the delegate has been released, so `report` drops the event.
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void NativeEngine::registerDelegate(std::weak_ptr<EngineDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<URLSessionWebSocketTask> NativeEngine::task() const {
  std::lock_guard lock(mutex_);
  return task_;
}

bool NativeEngine::isCurrent(const std::shared_ptr<URLSessionWebSocketTask>& task) const {
  std::lock_guard lock(mutex_);
  // The `task &&` test keeps a null argument from matching a `task_` that is still null before the
  // first start.
  return task && task_ == task;
}

void NativeEngine::report(WebSocketEvent event) {
  // The lock is held only inside `delegate()`, so the delegate may call back into the engine, for
  // example `stop`, without blocking on the non-recursive mutex.
  if (auto d = delegate()) d->didReceive(std::move(event));
}

void NativeEngine::start(const platform::URLRequest& request) {
  EngineWebSocketTask::registerWithURLSession();
  auto session = platform::URLSession::create(platform::URLSession::Configuration{}, weak_from_this(), nullptr);
  auto task = session->webSocketTaskWithRequest(request);
  std::shared_ptr<URLSessionWebSocketTask> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(task_, task);
  }
  // The earlier connection must not stay open beside the new one.
  if (previous) previous->cancel();
  // With no task, `task_` is now empty, so later writes and stops do nothing.
  if (!task) return;
  receiveNext(task);
  task->resume();
}

void NativeEngine::stop(uint16_t closeCode) {
  // `task_` is not cleared, so writes after a stop still go to the cancelled task.
  if (auto task = this->task()) task->cancelWithCloseCode(closeCode, std::nullopt);
}

void NativeEngine::forceStop() { stop(URLSessionWebSocketTask::kCloseCodeAbnormalClosure); }

void NativeEngine::writeString(const std::string& string, WriteCompletion completion) {
  auto task = this->task();
  if (!task) return;
  // Checked before sending: bad text produces an `error` event with the encoding close code, and
  // its completion never runs.
  if (!isValidUTF8(reinterpret_cast<const uint8_t*>(string.data()), string.size())) {
    report(WebSocketEvent::Error{makeError<WSError>(ErrorType::protocolError, collector_error::kInvalidUTF8,
                                                    rawCode(CloseCode::encoding))});
    return;
  }
  // The completion runs whether or not the send reported an error; that argument is ignored.
  task->sendMessage(URLSessionWebSocketMessage::withString(string), [completion = std::move(completion)](auto) {
    if (completion) completion();
  });
}

void NativeEngine::writeData(platform::Bytes data, FrameOpCode opcode, WriteCompletion completion) {
  switch (opcode) {
    case FrameOpCode::textFrame:
      // The bytes become a string and go through the same UTF-8 check as `writeString`.
      writeString(platform::stringFromBytes(data), std::move(completion));
      return;
    case FrameOpCode::binaryFrame:
      if (auto task = this->task()) {
        task->sendMessage(URLSessionWebSocketMessage::withData(std::move(data)), [completion = std::move(completion)](auto) {
          if (completion) completion();
        });
      }
      return;
    case FrameOpCode::ping:
      if (auto task = this->task()) {
        // The completion runs when the pong handler fires, with or without an error.
        task->sendPingWithPongReceiveHandler([completion = std::move(completion)](auto) {
          if (completion) completion();
        });
      }
      return;
    // These opcodes send nothing, and their completion never runs.
    case FrameOpCode::continueFrame:
    case FrameOpCode::connectionClose:
    case FrameOpCode::pong:
    case FrameOpCode::unknown:
      return;
  }
}

// The receive loop of one task: it asks that task again after each message and ends at the first
// failure, which would otherwise repeat at once on a task that has ended.
void NativeEngine::receiveNext(const std::shared_ptr<URLSessionWebSocketTask>& task) {
  std::weak_ptr<NativeEngine> weak = weak_from_this();
  std::weak_ptr<URLSessionWebSocketTask> weakTask = task;
  task->receiveMessageWithCompletionHandler(
      [weak, weakTask](std::optional<URLSessionWebSocketMessage> message, std::optional<platform::Error> error) {
        auto self = weak.lock();
        auto current = weakTask.lock();
        // A callback that comes after the engine or the task is gone, or after `start` replaced
        // the task, ends this loop without an event.
        if (!self || !current || !self->isCurrent(current)) return;
        if (!message) {
          // The error may be missing, and the event then carries a null error.
          self->report(WebSocketEvent::Error{error ? makeError<PlatformError>(std::move(*error)) : nullptr});
          return;
        }
        if (message->type == URLSessionWebSocketMessage::Type::string) {
          self->report(WebSocketEvent::Text{std::move(message->string)});
        } else {
          self->report(WebSocketEvent::Binary{std::move(message->data)});
        }
        // The loop asks for the next message only after a successful one, so a failure is reported
        // once.
        self->receiveNext(current);
      });
}

// Session messages, on the session's delegate queue.

void NativeEngine::urlSessionWebSocketTaskDidOpenWithProtocol(const std::shared_ptr<platform::URLSession>&,
                                                              const std::shared_ptr<URLSessionWebSocketTask>& task,
                                                              const std::optional<std::string>& protocol) {
  if (!isCurrent(task)) return;
  // The only header reported is the chosen protocol, an empty string when the server chose none.
  report(WebSocketEvent::Connected{HeaderFields{{kHeaderWSProtocol, protocol.value_or("")}}});
}

void NativeEngine::urlSessionWebSocketTaskDidCloseWithCode(const std::shared_ptr<platform::URLSession>&,
                                                           const std::shared_ptr<URLSessionWebSocketTask>& task,
                                                           int64_t closeCode, const platform::OptBytes& reason) {
  if (!isCurrent(task)) return;
  std::string text;
  // A reason that is not valid UTF-8 is reported as empty text.
  if (reason && isValidUTF8(*reason)) text = platform::stringFromBytes(*reason);
  report(WebSocketEvent::Disconnected{std::move(text), static_cast<uint16_t>(closeCode)});
}

}  // namespace qor
