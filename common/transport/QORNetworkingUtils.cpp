/*
 * Builds the URL requests of client actions, sends them over HTTPS or a WebSocket road, and turns
 * each answer into bytes or a QORErrorDomain error. The data path runs from
 * runDataTaskWithURLRequest to useHttps or useWebSocket and ends in finishDataTaskWithData, which
 * judges the status and calls the completion. Two pieces of state are shared across the process.
 * One is the atomic WebSocket failure flag, which is only ever set, after which every request goes
 * over HTTPS. The other is the installed road, guarded by a mutex.
 */
#include "qor/common/transport/QORNetworkingUtils.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <utility>

#include "qor/common/request/DictionaryQOR.h"
#include "qor/common/request/QORJsonByteObjectConverter.h"
#include "qor/common/storage/QORCommonData.h"
#include "qor/common/transport/QORError.h"
#include "qor/common/transport/QORWebSocketChannelRoad.h"
#include "qor/common/transport/internal/FailedRequestLog.h"
#include "qor/common/transport/internal/WebSocketFailureFlag.h"
#include "qor/platform/http/OperationQueue.h"
#include "qor/platform/http/URLSession.h"

namespace qor::inline v2 {

namespace {

std::mutex& roadMutex() {
  // Allocated and never deleted, so the mutex outlives static destruction and late callers can
  // still lock it.
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::shared_ptr<QORWebSocketRoad>& installedRoad() {
  static auto* road = new std::shared_ptr<QORWebSocketRoad>;
  return *road;
}

// 1000 plus a code that the server chose: saturated, so a huge "code" cannot overflow.
int64_t defaultCodePlus(int64_t code) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // Saturates instead of overflowing: a server code of INT64_MAX - 10 gives INT64_MAX. A negative
  // code just adds, so the platform's -1009 becomes -9.
  if (code > kMax - QORErrorDefaultCode) return kMax;
  return QORErrorDefaultCode + code;
}

bool hasErrorMember(const std::optional<platform::Json>& answer) { return answer && answer->contains("error"); }

// The error of a failed answer from the answer already parsed (nullopt: not a JSON object).
platform::Error errorFromAnswer(const std::optional<platform::Json>& answer, const std::optional<platform::Error>& error) {
  // A transport error wins: its code, its description and the error itself go into the result, and
  // the answer is not read.
  if (error) {
    return QORError::errorWithCode(defaultCodePlus(error->code), error, error->localizedDescription());
  }
  int64_t code = 0;
  std::optional<std::string> description;
  if (answer) {
    if (const platform::Json* object = platform::member(*answer, "error"); object && object->is_object()) {
      // Example: {"error":{"code":5,"message":"x"}} gives code 1005 with description "x", while no
      // answer or no readable code gives plain 1000.
      code = integerValueForKey(*object, "code").value_or(0);
      description = platform::stringMember(*object, "message");
    }
  }
  return QORError::errorWithCode(defaultCodePlus(code), std::nullopt, description);
}

}  // namespace

namespace internal {

std::atomic<bool>& websocketFailureFlag() {
  // A function-local static, so it is initialised once and thread-safely on first use.
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace internal

std::optional<platform::URLRequest> QORNetworkingUtils::createRequestWithURL(std::optional<platform::URL> url,
                                                                             const std::string& httpMethod,
                                                                             platform::OptBytes httpBody,
                                                                             const platform::Json& httpHeaders) {
  if (!url) return std::nullopt;
  // The URL moves into the request, which is built in place inside the optional.
  std::optional<platform::URLRequest> request(std::in_place, std::move(url));
  request->setHTTPMethod(httpMethod);
  addHttpHeaders(httpHeaders, *request);
  request->setHTTPBody(std::move(httpBody));
  return request;
}

void QORNetworkingUtils::addHttpHeaders(const platform::Json& httpHeaders, platform::URLRequest& request) {
  // Added, not set: a stored "Content-Type" joins the first one with a comma.
  request.addValue("application/json", "Content-Type");
  // Headers that are not an object, and header values that are not strings, are skipped; only the
  // JSON content type remains.
  if (!httpHeaders.is_object()) return;
  for (const auto& [name, value] : httpHeaders.items()) {
    if (value.is_string()) request.addValue(value.get_ref<const std::string&>(), name);
  }
}

void QORNetworkingUtils::runDataTaskWithURLRequest(const std::optional<platform::URLRequest>& request,
                                                   bool shouldUseWebsocket, bool shouldReconnectWebsocket,
                                                   QORNetworkingCompletion completion) {
  // The stored WebSocket host is read only when the request could actually go over WebSocket.
  const bool mayUseWebSocket = request && shouldUseWebsocket && !hasWebsocketError();
  runDataTaskWithURLRequest(request, shouldUseWebsocket, shouldReconnectWebsocket,
                            mayUseWebSocket ? QORCommonData::webSocketHost() : std::nullopt, std::move(completion));
}

void QORNetworkingUtils::runDataTaskWithURLRequest(const std::optional<platform::URLRequest>& request,
                                                   bool shouldUseWebsocket, bool shouldReconnectWebsocket,
                                                   const std::optional<std::string>& webSocketHost,
                                                   QORNetworkingCompletion completion) {
  if (!request) {
    completion(std::nullopt, QORError::error());
    return;
  }
  // The flag is tested again because another request may have set it since the caller decided.
  if (shouldUseWebsocket && !hasWebsocketError() && webSocketHost) {
    useWebSocket(*request, shouldReconnectWebsocket, std::move(completion));
  } else {
    useHttps(*request, std::move(completion));
  }
}

void QORNetworkingUtils::useHttps(const platform::URLRequest& request, QORNetworkingCompletion completion) {
  // The completion (and what it holds, such as the action) is moved along, so that its last owner
  // is the block on the main queue.
  platform::OperationQueue::create()->addOperationWithBlock([request, completion = std::move(completion)]() mutable {
    // A missing HTTP response reaches the judge as status 0, which is always treated as an error.
    auto task = platform::URLSession::shared()->dataTask(
        request, [url = request.url(), completion = std::move(completion)](
                     platform::OptBytes data, std::optional<platform::HTTPURLResponse> response,
                     std::optional<platform::Error> error) mutable {
          int64_t statusCode = response ? response->statusCode : 0;
          platform::OperationQueue::mainQueue()->addOperationWithBlock(
              [data = std::move(data), error = std::move(error), statusCode, url = std::move(url),
               completion = std::move(completion)]() mutable {
                // The URL is passed along only so that a failure can be logged with it.
                finishDataTaskWithData(data, error, statusCode, url, completion);
                // Wipes this block's own copy of the answer once the completion has had it.
                if (data) platform::secureWipe(*data);
              });
        });
    task->resume();
  });
}

void QORNetworkingUtils::useWebSocket(const platform::URLRequest& request, bool shouldReconnect,
                                      QORNetworkingCompletion completion) {
  std::shared_ptr<QORWebSocketRoad> road;
  {
    // The shared_ptr is copied under the lock and used outside it, so a concurrent
    // setWebSocketRoad cannot destroy the road mid-call, and no lock is held while the road works.
    std::lock_guard lock(roadMutex());
    road = installedRoad();
  }
  // Without an installed road, a fresh channel road is made for each call.
  if (!road) road = std::make_shared<QORWebSocketChannelRoad>();
  road->useWebSocket(request, shouldReconnect, std::move(completion));
}

void QORNetworkingUtils::finishDataTaskWithData(const platform::OptBytes& data,
                                                const std::optional<platform::Error>& error, int64_t statusCode,
                                                const QORNetworkingCompletion& completion) {
  finishDataTaskWithData(data, error, statusCode, std::nullopt, completion);
}

void QORNetworkingUtils::finishDataTaskWithData(const platform::OptBytes& data,
                                                const std::optional<platform::Error>& error, int64_t statusCode,
                                                const std::optional<platform::URL>& url,
                                                const QORNetworkingCompletion& completion) {
  // 101 is the WebSocket upgrade and 200 a normal answer; both hand over the bytes with no error.
  if (statusCode == 101 || statusCode == 200) {
    completion(data, std::nullopt);
    return;
  }
  // Parsed once for both the 400 test and the error's code and message; a transport error alone
  // makes the error of an answer that is not a 400.
  std::optional<platform::Json> answer;
  // When there is a transport error and the status is not 400, the body is never parsed and the
  // transport error decides.
  if (statusCode == 400 || !error) answer = QORJsonByteObjectConverter::dictionaryFromData(data);
  // Example: a 400 whose body is {"status":"x"} counts as an answer, but {"error":{}} counts as an
  // error.
  if (statusCode == 400 && !hasErrorMember(answer)) {
    completion(data, std::nullopt);
    return;
  }
  internal::logFailedRequest(url ? internal::urlSubject(*url) : std::string("a request"),
                             error ? internal::transportCause(*error) : internal::httpStatusCause(statusCode, answer));
  completion(data, errorFromAnswer(answer, error));
}

bool QORNetworkingUtils::isPlainODataError(const platform::OptBytes& data) {
  // Only the presence of the member matters; its value may be anything, even null.
  return hasErrorMember(QORJsonByteObjectConverter::dictionaryFromData(data));
}

platform::Error QORNetworkingUtils::errorFromServerResponse(const platform::OptBytes& data,
                                                            const std::optional<platform::Error>& error) {
  // With a transport error the data is not parsed at all.
  return errorFromAnswer(error ? std::nullopt : QORJsonByteObjectConverter::dictionaryFromData(data), error);
}

bool QORNetworkingUtils::hasWebsocketError() { return internal::websocketFailureFlag().load(); }

void QORNetworkingUtils::setHasWebsocketError() { internal::websocketFailureFlag().store(true); }

void QORNetworkingUtils::setWebSocketRoad(std::shared_ptr<QORWebSocketRoad> road) {
  // Installing nullptr makes later calls go back to making a channel road each time.
  std::lock_guard lock(roadMutex());
  installedRoad() = std::move(road);
}

}  // namespace qor
