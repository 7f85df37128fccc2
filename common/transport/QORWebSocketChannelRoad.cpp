/*
 * Carries a request's body over the WebSocket channel on the main queue and falls back to HTTPS on
 * any failure. Each fallback sets the process-wide failure flag, so all later requests skip
 * WebSocket. The channel is prepared first, and its readiness callback sends the message. The
 * reply is judged like an HTTPS answer.
 */
#include "qor/common/transport/QORWebSocketChannelRoad.h"

#include "qor/common/channel/QORWebSocketChannelProvider.h"
#include "qor/common/transport/QORNetworkingUtils.h"
#include "qor/platform/Queue.h"

namespace qor::inline v2 {

namespace {

void fallBackToHttps(const platform::URLRequest& request, QORNetworkingCompletion completion) {
  // The flag is set before the retry, so requests that arrive meanwhile already take HTTPS.
  QORNetworkingUtils::setHasWebsocketError();
  QORNetworkingUtils::useHttps(request, std::move(completion));
}

}  // namespace

void QORWebSocketChannelRoad::useWebSocket(const platform::URLRequest& request, bool shouldReconnect,
                                           QORNetworkingCompletion completion) {
  auto main = platform::MainQueue::shared();
  if (!main->isCurrent()) {
    // The channel and its blocks belong to the main queue.
    main->post([channel = channel_, request, shouldReconnect, completion = std::move(completion)]() mutable {
      // A temporary road with the same channel repeats the call on the main queue.
      QORWebSocketChannelRoad(channel).useWebSocket(request, shouldReconnect, std::move(completion));
    });
    return;
  }
  auto channel = channel_ ? channel_ : QORWebSocketChannelProvider::sharedInstance()->webSocketChannel();
  // Held weakly, so the pending block does not keep the channel alive; a channel gone by then
  // means a fallback to HTTPS.
  std::weak_ptr<QORWebSocketChannel> weak = channel;
  channel->prepareWithReconnection(
      shouldReconnect, [weak, request, completion = std::move(completion)](bool ready) mutable {
        auto readyChannel = weak.lock();
        // Once WebSocket failed, every request goes over HTTPS, also one whose turn came only now.
        if (!ready || !readyChannel || QORNetworkingUtils::hasWebsocketError()) {
          fallBackToHttps(request, std::move(completion));
          return;
        }
        // A request without a body sends an empty message.
        readyChannel->sendMessage(request.httpBody().value_or(platform::Bytes{}),
                             [request, completion = std::move(completion)](
                                 platform::OptBytes data, std::optional<platform::Error> error, int64_t status) mutable {
                               if (error) {
                                 fallBackToHttps(request, std::move(completion));
                                 return;
                               }
                               // Passing no URL means a failure is logged as "a request".
                               QORNetworkingUtils::finishDataTaskWithData(data, std::nullopt, status, completion);
                               if (data) platform::secureWipe(*data);
                             });
      });
}

}  // namespace qor
