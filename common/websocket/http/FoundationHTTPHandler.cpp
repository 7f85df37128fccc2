/*
 * Writes the client's upgrade request through the platform HTTP message and judges the answer's
 * header: an unreadable or incomplete head fails with invalidData, any status but 101 fails with
 * notAnUpgrade carrying that status, and a 101 reports its fields.
 */
#include "qor/common/websocket/http/FoundationHTTPHandler.h"

#include "qor/common/websocket/http/HTTPConstants.h"
#include "qor/common/websocket/http/HTTPUpgradeError.h"
#include "qor/platform/http/HTTPMessage.h"

namespace qor::inline v2 {

platform::Bytes FoundationHTTPHandler::convert(const platform::URLRequest& request) {
  if (!request.url()) return {};
  auto message = platform::HTTPMessage::request(request.httpMethod(), *request.url());
  for (const auto& [name, value] : request.allHTTPHeaderFields()) {
    // A field the message refuses empties the whole request instead of sending it without that
    // field.
    if (!message.setHeaderFieldValue(name, value)) return {};
  }
  if (request.httpBody()) message.setBody(*request.httpBody());
  return message.serializedMessage();
}

void FoundationHTTPHandler::parseResponse(const platform::Bytes& header) {
  auto message = platform::HTTPMessage::emptyResponse();
  if (!message.appendBytes(header) || !message.isHeaderComplete()) {
    report(HTTPEvent::Failure{makeError<HTTPUpgradeError>(HTTPUpgradeError::invalidData())});
    return;
  }
  if (message.statusCode() != kHTTPSwitchingProtocols) {
    report(HTTPEvent::Failure{makeError<HTTPUpgradeError>(HTTPUpgradeError::notAnUpgrade(message.statusCode()))});
    return;
  }
  HeaderFields fields;
  // Assigning by name keeps, for a name seen twice, only the value assigned last.
  for (const auto& [name, value] : message.allHeaderFields()) fields[name] = value;
  report(HTTPEvent::Success{std::move(fields)});
}

}  // namespace qor
