/*
 * Builds the parts of the one failure line and writes it to the system log. Subjects name an
 * action or a URL, and causes describe a transport error or an HTTP status. Any text taken from an
 * error or an answer goes through jsonQuoted before it joins the line. Callers build a subject and
 * a cause, then pass both to logFailedRequest.
 */
#include "qor/common/transport/internal/FailedRequestLog.h"

#include "qor/common/request/DictionaryQOR.h"
#include "qor/platform/SystemLog.h"

namespace qor::inline v2::internal {

void logFailedRequest(const std::string& subject, const std::string& cause) {
  platform::systemLog(std::string(kFailedRequestPrefix) + subject + ": " + cause);
}

std::string actionSubject(const std::optional<int64_t>& actionType) {
  return actionType ? "action " + std::to_string(*actionType) : std::string("an action without a type");
}

std::string urlSubject(const platform::URL& url) {
  const std::string& host = url.host();
  std::string text = url.scheme() + "://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host);
  if (url.port()) text += ":" + std::to_string(*url.port());
  return text + url.path();
}

std::string jsonQuoted(std::string_view text) {
  // Indent -1 keeps the result on one line, so a newline in the text becomes an escape and cannot
  // start a new log line. ensure_ascii false keeps non-ASCII characters as they are, and the
  // replace handler substitutes invalid UTF-8 instead of throwing.
  return platform::Json(std::string(text)).dump(-1, ' ', false, platform::Json::error_handler_t::replace);
}

std::string transportCause(const platform::Error& error) {
  std::string cause = "no answer, transport error " + std::to_string(error.code) + " (" +
                      error.localizedDescription() + ")";
  // The detail is added only when the user info holds a string under "detail"; a value of any
  // other type is left out.
  if (const platform::Json* detail = platform::member(error.userInfo, "detail"); detail && detail->is_string()) {
    cause += ": " + jsonQuoted(detail->get_ref<const std::string&>());
  }
  return cause;
}

std::string httpStatusCause(int64_t statusCode, const std::optional<platform::Json>& answer) {
  std::string cause = "HTTP " + std::to_string(statusCode);
  const platform::Json* object = answer ? platform::member(*answer, "error") : nullptr;
  // No answer, no "error" member, or a member that is not an object all give, for example, "HTTP
  // 503 without an error object".
  if (!object || !object->is_object()) return cause + " without an error object";
  cause += ", the server's error";
  // Code and message are each optional: {"error":{"code":7}} with status 400 gives "HTTP 400, the
  // server's error 7".
  if (auto code = integerValueForKey(*object, "code")) cause += " " + std::to_string(*code);
  if (auto message = platform::stringMember(*object, "message")) cause += ": " + jsonQuoted(*message);
  return cause;
}

}  // namespace qor::internal
