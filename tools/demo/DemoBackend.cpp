/*
 * Sends JSON POST requests to the demo server's bank-side endpoints and turns the replies into a
 * session identifier or a linking code. post builds the request, starts a data task on the shared
 * URL session and then runs the main queue until the completion, posted back onto that queue,
 * marks the shared Answer done, or until sixty seconds pass. Both public calls are built on post,
 * and each failure comes back as nullopt with its reason in `error`.
 */
#include "tools/demo/DemoBackend.h"

#include <memory>

#include "qor/platform/Queue.h"
#include "qor/platform/URL.h"
#include "qor/platform/URLRequest.h"
#include "qor/platform/http/URLSession.h"

namespace demo {

namespace {

// Held through a shared_ptr by both post and the completion, so the completion can still write it
// after post has given up waiting.
struct Answer {
  bool done = false;
  platform::OptBytes data;
  int statusCode = 0;
  std::optional<platform::Error> error;
};

}  // namespace

std::optional<platform::Json> DemoBackend::post(const std::string& path, const platform::Json& body,
                                                std::string& error) const {
  auto url = platform::URL::parse(host_ + path);
  if (!url) {
    error = "not a URL: " + host_ + path;
    return std::nullopt;
  }
  platform::URLRequest request(url);
  request.setHTTPMethod("POST");
  request.setValue(std::string("application/json"), "Content-Type");
  request.setHTTPBody(platform::bytesFromString(body.dump()));
  request.setTimeoutInterval(30);
  auto answer = std::make_shared<Answer>();
  platform::URLSession::shared()
      ->dataTask(request,
                 [answer](platform::OptBytes data, std::optional<platform::HTTPURLResponse> response,
                          std::optional<platform::Error> failure) {
                   // The completion runs off the main queue. Moving its writes onto the main queue
                   // means runUntil below sees done only after every field of Answer has been
                   // filled.
                   platform::MainQueue::shared()->post([=] {
                     answer->data = data;
                     answer->statusCode = response ? response->statusCode : 0;
                     answer->error = failure;
                     answer->done = true;
                   });
                 })
      ->resume();
  // The wait of 60 s is longer than the request's own 30 s time-out, so a request that times out
  // normally ends with the session's error, not with the generic message.
  platform::MainQueue::shared()->runUntil([&] { return answer->done; }, platform::seconds(60));
  if (!answer->done || answer->error) {
    error = answer->error ? "no answer: " + answer->error->localizedDescription() : "no answer within a minute";
    return std::nullopt;
  }
  // Parsing without exceptions means a missing body, or one that is not JSON, gives a value that
  // is not an object and is reported below as "not JSON".
  auto json = platform::Json::parse(platform::stringFromBytes(answer->data.value_or(platform::Bytes{})), nullptr, false);
  // Any status but 200 fails, even with a JSON body: a 404 carrying {"error":"x"} gives `HTTP 404:
  // {"error":"x"}`.
  if (answer->statusCode != 200 || !json.is_object()) {
    error = "HTTP " + std::to_string(answer->statusCode) + ": " + (json.is_object() ? json.dump() : "not JSON");
    return std::nullopt;
  }
  return json;
}

std::optional<int64_t> DemoBackend::requestTransaction(const std::string& installationId, const std::string& kind,
                                                       std::string& error) const {
  auto answer = post("/demo/transaction", {{"installationId", installationId}, {"kind", kind}}, error);
  if (!answer) return std::nullopt;
  // The identifier must be a JSON integer. A string such as "42" is refused, and the whole reply
  // is quoted in the error.
  if (!answer->contains("sessionId") || !(*answer)["sessionId"].is_number_integer()) {
    error = "no session identifier in " + answer->dump();
    return std::nullopt;
  }
  return (*answer)["sessionId"].get<int64_t>();
}

std::optional<std::string> DemoBackend::requestLinkingCode(std::string& error) const {
  auto answer = post("/demo/tenant", {{"tenantName", "Demo Bank"}}, error);
  if (!answer) return std::nullopt;
  if (!answer->contains("linkingCode") || !(*answer)["linkingCode"].is_string()) {
    error = "no linking code in " + answer->dump();
    return std::nullopt;
  }
  return (*answer)["linkingCode"].get<std::string>();
}

}  // namespace demo
