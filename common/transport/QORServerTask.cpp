/*
 * Runs one client action end to end. It asks the action for its request and lets the stored values
 * seal that request into a dictionary. It then builds the URL from the stored host and the
 * action's path, sends it through QORNetworkingUtils, and parses the answer bytes into the
 * action's response class. Each failure on the way logs a one-line cause and completes once with
 * error 1000, or with the transport's error. The completion block captures the action, so the
 * action lives until the answer arrives.
 */
#include "qor/common/transport/QORServerTask.h"

#include <utility>

#include "qor/common/actions/QORBaseClientAction.h"
#include "qor/common/request/QORJsonByteObjectConverter.h"
#include "qor/common/storage/QORCommonData.h"
#include "qor/common/transport/QORError.h"
#include "qor/common/transport/QORNetworkingUtils.h"
#include "qor/common/transport/internal/FailedRequestLog.h"
#include "qor/platform/URL.h"

namespace qor::inline v2 {

// Uses plain new because the constructor is protected, which std::make_shared could not reach.
std::shared_ptr<QORServerTask> QORServerTask::create() { return std::shared_ptr<QORServerTask>(new QORServerTask()); }

void QORServerTask::runClientAction(const std::shared_ptr<QORBaseClientAction>& action,
                                    QORServerTaskCompletion completion) {
  auto request = action ? action->request() : nullptr;
  if (!request) {
    internal::logFailedRequest(action ? internal::actionSubject(action->actionType()) : std::string("no action"),
                               "not sent: the action made no request");
    completion(nullptr, QORError::error());
    return;
  }
  const bool shouldUseWebSocket = action->shouldUseWebSocket();
  // The WebSocket host is asked for only when WebSocket may still be used.
  auto stored = QORCommonData::requestValues(shouldUseWebSocket && !QORNetworkingUtils::hasWebsocketError());
  // These two facts are taken before the values are moved into the request, so the failure log can
  // still name whichever one was missing.
  const bool hasInstallationId = stored.installationId.has_value();
  const bool hasServerKey = stored.pubVtnBase64.has_value();
  // Handed over for this build only: a later build reads the store anew.
  request->setStoredValues(
      QORBaseRequest::StoredValues{std::move(stored.installationId), std::move(stored.pubVtnBase64)});
  auto dictionary = request->requestDictionary();
  // Cleared straight after the build, so the installation identifier and server key do not stay in
  // the request.
  request->setStoredValues(std::nullopt);
  if (!dictionary) {
    internal::logFailedRequest(internal::actionSubject(action->actionType()),
                               !hasInstallationId ? "not sent: no installation identifier is stored"
                               : !hasServerKey ? "not sent: no server key is stored"
                                                      : "not sent: its header or body could not be sealed (is the "
                                                        "stored server key the Base64 of an RSA public key?)");
    completion(nullptr, QORError::error());
    return;
  }
  // An action without a path has no URL, like a missing host.
  auto path = action->urlPath();
  auto url = path ? platform::URL::withHostAndPath(stored.host, *path) : std::nullopt;
  // A failure here is only logged: createRequestWithURL then returns nullopt for the missing URL,
  // and the runner completes with error 1000.
  if (!url) {
    internal::logFailedRequest(internal::actionSubject(action->actionType()),
                               !path           ? std::string("not sent: the action has no path")
                               : !stored.host ? std::string("not sent: no server address is stored")
                                               : "not sent: the stored server address " + internal::jsonQuoted(*stored.host) +
                                                     " and the path " + internal::jsonQuoted(*path) + " make no URL");
  }
  auto urlRequest = QORNetworkingUtils::createRequestWithURL(std::move(url), action->httpMethod(),
                                                             QORJsonByteObjectConverter::dataFromDictionary(dictionary),
                                                             *stored.httpHeaders);
  QORNetworkingUtils::runDataTaskWithURLRequest(
      urlRequest, shouldUseWebSocket, action->shouldReconnectWebsocket(), stored.webSocketHost,
      [action, completion = std::move(completion)](platform::OptBytes data, std::optional<platform::Error> error) {
        if (data && !error) {
          // Parsing happens before the wipe, because the response must be built from the bytes.
          auto response = responseFromData(data, action->responseClass());
          platform::secureWipe(*data);  // the answer's text, secrets outside its sealed body included
          if (response) {
            completion(response, std::nullopt);
          } else {
            internal::logFailedRequest(internal::actionSubject(action->actionType()),
                                       action->responseClass() ? "the answer is not a JSON object"
                                                               : "the action has no response class");
            completion(nullptr, QORError::error());
          }
          return;
        }
        // Bytes that came with an error are dropped; the error's cause was logged where it was judged.
        if (!error) internal::logFailedRequest(internal::actionSubject(action->actionType()), "no answer bytes");
        completion(nullptr, error ? std::move(error) : QORError::error());
      });
}

}  // namespace qor
