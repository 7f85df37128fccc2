/*
 * Turns a request into HTTP/1.1 bytes and reads the server's answer head into lower-cased header
 * fields. It reports the outcome through the base class's report. The result is a Success with the
 * fields only for status 101; any other code fails with notAnUpgrade, and undecodable text fails
 * with invalidData.
 */
#include "qor/common/websocket/http/StringHTTPHandler.h"

#include <charconv>
#include <cctype>
#include <string_view>
#include <vector>

#include "qor/common/websocket/framer/UTF8.h"
#include "qor/common/websocket/http/HTTPConstants.h"
#include "qor/common/websocket/http/HTTPUpgradeError.h"
#include "qor/platform/http/HTTPFieldName.h"
#include "qor/platform/http/HTTPMessage.h"

namespace qor::inline v2 {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// A request without a URL converts to no bytes. The fields go out in the order allHTTPHeaderFields
// yields them, and the body follows the blank line unchanged.
platform::Bytes StringHTTPHandler::convert(const platform::URLRequest& request) {
  if (!request.url()) return {};
  std::string text = request.httpMethod() + " " + platform::HTTPMessage::requestTarget(*request.url()) + " HTTP/1.1\r\n";
  for (const auto& [name, value] : request.allHTTPHeaderFields()) text += name + ": " + value + "\r\n";
  text += "\r\n";
  platform::Bytes out = platform::bytesFromString(text);
  if (request.httpBody()) out.insert(out.end(), request.httpBody()->begin(), request.httpBody()->end());
  return out;
}

void StringHTTPHandler::parseResponse(const platform::Bytes& header) {
  auto invalid = [this] { report(HTTPEvent::Failure{makeError<HTTPUpgradeError>(HTTPUpgradeError::invalidData())}); };
  if (!isValidUTF8(header)) return invalid();
  const std::string text = platform::stringFromBytes(header);
  std::vector<std::string_view> lines;
  // The loop always pushes at least one line, so lines.front() below is never taken from an empty
  // vector.
  for (size_t start = 0;;) {
    const size_t end = text.find("\r\n", start);
    lines.push_back(std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  // The status line split at every blank: "HTTP/1.1", the code, the reason's words.
  std::vector<std::string_view> words;
  const std::string_view status = lines.front();
  // Each blank ends a word, so a double space gives an empty word. With "HTTP/1.1  101" the second
  // word is empty and the code becomes -1.
  for (size_t start = 0;;) {
    size_t end = start;
    while (end < status.size() && !isSpace(status[end])) ++end;
    words.push_back(status.substr(start, end - start));
    if (end >= status.size()) break;
    start = end + 1;
  }
  // A status line with no second word, such as an empty answer, fails as invalidData.
  if (words.size() < 2) return invalid();
  int code = -1;
  auto [ptr, ec] = std::from_chars(words[1].data(), words[1].data() + words[1].size(), code);
  // A code with trailing characters, such as "101x", counts as -1 and therefore fails as
  // notAnUpgrade(-1).
  if (ec != std::errc() || ptr != words[1].data() + words[1].size()) code = -1;

  HeaderFields fields;
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t colon = lines[i].find(':');
    // Fields stop at the first line without a colon, such as the empty line ending the head.
    if (colon == std::string_view::npos) break;
    // Only the first colon splits, so "Host: h:80" keeps "h:80". A repeated name keeps its last
    // value.
    fields[platform::lowercasedASCII(trim(lines[i].substr(0, colon)))] = std::string(trim(lines[i].substr(colon + 1)));
  }
  if (code != kHTTPSwitchingProtocols) {
    return report(HTTPEvent::Failure{makeError<HTTPUpgradeError>(HTTPUpgradeError::notAnUpgrade(code))});
  }
  report(HTTPEvent::Success{std::move(fields)});
}

}  // namespace qor
