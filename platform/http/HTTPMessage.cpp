/*
 * Serves two paths. A built message comes from request or response, gets fields through
 * setHeaderFieldValue, and is written out by serializedMessage. A received message comes from
 * emptyRequest or emptyResponse: appendBytes gathers bytes in pending_ until the blank line, then
 * parseHeader checks the fields and the start line and merges repeated fields. Once a header
 * fails, the failure is sticky.
 */
#include "qor/platform/http/HTTPMessage.h"

#include <algorithm>
#include <cstring>

#include "qor/platform/http/HTTPFieldName.h"

namespace platform::inline qor_v2 {

namespace {

constexpr std::string_view kCRLF = "\r\n";
constexpr std::string_view kEndOfHeader = "\r\n\r\n";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "HTTP/" DIGIT "." DIGIT (RFC 9112, section 2.3).
bool isHTTPVersion(std::string_view v) {
  // Exactly eight characters, so "HTTP/1.1" passes and "HTTP/10.0" does not.
  return v.size() == 8 && v.substr(0, 5) == "HTTP/" && isDigit(v[5]) && v[6] == '.' && isDigit(v[7]);
}

// Visible ASCII only: a request target holds no blank, control or non-ASCII byte.
bool isRequestTarget(std::string_view t) {
  // Where char is signed, bytes at or above 0x80 are negative, so they fail the first test as
  // well.
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

std::string standardReasonPhrase(int code) {
  switch (code) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 426: return "Upgrade Required";
    case 500: return "Internal Server Error";
    default: return {};
  }
}

}  // namespace

HTTPMessage HTTPMessage::request(std::string method, const URL& url) {
  HTTPMessage m;
  m.isRequest_ = true;
  m.method_ = std::move(method);
  m.target_ = requestTarget(url);
  return m;
}

HTTPMessage HTTPMessage::response(int statusCode, std::string statusText, std::string version) {
  HTTPMessage m;
  m.statusCode_ = statusCode;
  // For example, response(404) gets "Not Found", while a given text is used unchecked until
  // serialization.
  m.statusReason_ = statusText.empty() ? standardReasonPhrase(statusCode) : std::move(statusText);
  m.version_ = std::move(version);
  return m;
}

HTTPMessage HTTPMessage::emptyResponse() {
  HTTPMessage m;
  // isReceived_ is what lets appendBytes accept bytes; messages built by request or response
  // refuse them.
  m.isReceived_ = true;
  return m;
}

HTTPMessage HTTPMessage::emptyRequest() {
  HTTPMessage m;
  m.isRequest_ = true;
  m.isReceived_ = true;
  return m;
}

std::string HTTPMessage::requestTarget(const URL& url) {
  // For example, path "/a" with query "x=1" gives "/a?x=1"; an engaged but empty query still adds
  // "?".
  std::string target = url.path().empty() ? "/" : url.path();
  if (url.query()) target += "?" + *url.query();
  return target;
}

bool HTTPMessage::setHeaderFieldValue(std::string_view name, std::string_view value) {
  // Validation comes before the search, so a refused call leaves the fields unchanged.
  if (!isHTTPToken(name) || !isSafeFieldValue(value)) return false;
  for (auto& [n, v] : fields_) {
    if (fieldNamesEqual(n, name)) {
      // Only the first match is changed, and it keeps the spelling under which it was first set.
      v = std::string(value);
      return true;
    }
  }
  fields_.emplace_back(std::string(name), std::string(value));
  return true;
}

std::optional<std::string> HTTPMessage::headerFieldValue(std::string_view name) const {
  for (const auto& [n, v] : fields_) {
    if (fieldNamesEqual(n, name)) return v;
  }
  return std::nullopt;
}

Bytes HTTPMessage::serializedMessage() const {
  std::string text;
  if (isRequest_) {
    // A request with a non-token method, or a response whose code lies outside 100 to 999, whose
    // version is malformed or whose reason holds CR, LF or NUL, serializes to empty bytes.
    if (!isHTTPToken(method_)) return {};
    text = method_ + " " + target_ + " " + version_ + "\r\n";
  } else {
    if (statusCode_ < 100 || statusCode_ > 999 || !isHTTPVersion(version_) || !isSafeFieldValue(statusReason_)) return {};
    text = version_ + " " + std::to_string(statusCode_) + " " + statusReason_ + "\r\n";
  }
  for (const auto& [n, v] : fields_) text += n + ": " + v + "\r\n";
  // The blank line ends the header; the body follows as it is, and no Content-Length is added
  // here.
  text += kCRLF;
  Bytes out = bytesFromString(text);
  out.insert(out.end(), body_.begin(), body_.end());
  return out;
}

bool HTTPMessage::appendBytes(const uint8_t* data, size_t size) {
  if (failed_ || !isReceived_) return false;
  if (headerComplete_) {
    // Once the header is complete, every further byte is body, with no size limit here.
    body_.insert(body_.end(), data, data + size);
    return true;
  }
  // The search restarts three bytes back, so an end marker split across calls is still found:
  // pending "…\r\n\r" followed by "\n…" matches.
  size_t searchFrom = pending_.size() >= 3 ? pending_.size() - 3 : 0;
  pending_.insert(pending_.end(), data, data + size);
  if (isRequest_) {
    // Empty lines before the request line are skipped, so they cannot pass for the header's end.
    size_t skip = 0;
    while (skip + 1 < pending_.size() && pending_[skip] == '\r' && pending_[skip + 1] == '\n') skip += 2;
    // For example, "\r\n\r\nGET / HTTP/1.1…" loses its first four bytes. After that erase the
    // offsets have shifted, so the search starts over at 0.
    if (skip > 0) {
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(skip));
      searchFrom = 0;
    }
  }
  const std::string_view text(reinterpret_cast<const char*>(pending_.data()), pending_.size());
  const size_t end = text.find(kEndOfHeader, searchFrom);
  if (end == std::string_view::npos) {
    // The limit applies while no end has been seen: more than 64 KiB without a blank line fails
    // the message.
    if (pending_.size() > kMaximumHeaderSize) failed_ = true;
    return !failed_;
  }
  // The header plus its four-byte end must fit: a header of 65533 bytes gives 65537, which is over
  // 65536, and fails.
  if (end + kEndOfHeader.size() > kMaximumHeaderSize || !parseHeader(text.substr(0, end))) {
    failed_ = true;
    fields_.clear();
    return false;
  }
  // Bytes after the end marker in the same chunk become the start of the body.
  body_.assign(pending_.begin() + static_cast<std::ptrdiff_t>(end + kEndOfHeader.size()), pending_.end());
  pending_.clear();
  headerComplete_ = true;
  return true;
}

// Status line "HTTP/x.y NNN reason" (RFC 9112, section 4).
bool HTTPMessage::parseStatusLine(std::string_view status) {
  // Eight-character version, a blank, three digits, then either the end or a blank: "HTTP/1.1 200"
  // passes with an empty reason, and "HTTP/1.1 200OK" fails.
  if (status.size() < 12 || !isHTTPVersion(status.substr(0, 8)) || status[8] != ' ' || !isDigit(status[9]) ||
      !isDigit(status[10]) || !isDigit(status[11]) || (status.size() > 12 && status[12] != ' ')) {
    return false;
  }
  // parseHeader checks only the lines after the start line, so this check is what keeps CR, LF and
  // NUL out of the status line.
  if (!isSafeFieldValue(status)) return false;
  statusCode_ = (status[9] - '0') * 100 + (status[10] - '0') * 10 + (status[11] - '0');
  // The reason starts after the blank at index 12; "HTTP/1.1 200 " gives an empty reason.
  statusReason_ = std::string(status.size() > 13 ? status.substr(13) : std::string_view{});
  version_ = std::string(status.substr(0, 8));
  return true;
}

// Request line "METHOD target HTTP/x.y", single blanks between (RFC 9112, section 3).
bool HTTPMessage::parseRequestLine(std::string_view line) {
  const size_t first = line.find(' ');
  if (first == std::string_view::npos) return false;
  // The line splits at its first two blanks. "GET  / HTTP/1.1" leaves an empty target, and "GET /
  // HTTP/1.1 x" leaves a nine-character version, so both fail.
  const size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view method = line.substr(0, first);
  const std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  if (!isHTTPToken(method) || !isRequestTarget(target) || !isHTTPVersion(version)) return false;
  // The members are set only after all three parts pass.
  method_ = std::string(method);
  target_ = std::string(target);
  version_ = std::string(version);
  return true;
}

// The start line, then fields "name: value" (RFC 9112, section 5). A continuation line (obsolete
// folding) is joined to the previous value with a blank.
bool HTTPMessage::parseHeader(std::string_view header) {
  // The header arrives without its final CRLF; with no CRLF at all there is only a start line and
  // no fields.
  size_t lineEnd = header.find(kCRLF);
  const std::string_view startLine = header.substr(0, lineEnd);

  std::vector<std::pair<std::string, std::string>> received;
  while (lineEnd != std::string_view::npos) {
    const size_t start = lineEnd + kCRLF.size();
    lineEnd = header.find(kCRLF, start);
    // The last line runs to the end of the header.
    const std::string_view line = header.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
    if (!isSafeFieldValue(line)) return false;
    // Folding: "X: a" followed by "  b" gives "a b". A blank fold adds nothing, and a folded line
    // before any field fails the header.
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      if (received.empty()) return false;
      auto folded = trimOWS(line);
      if (!folded.empty()) received.back().second += (received.back().second.empty() ? "" : " ") + std::string(folded);
      continue;
    }
    const size_t colon = line.find(':');
    // The name must be a token, so ": v" and "Bad Name: v" fail, as does a blank before the colon.
    if (colon == std::string_view::npos || !isHTTPToken(line.substr(0, colon))) return false;
    received.emplace_back(std::string(line.substr(0, colon)), std::string(trimOWS(line.substr(colon + 1))));
  }
  // The start line is checked after the fields, and fields_ gets the fields only when both pass,
  // so a failed parse adds no field.
  if (!(isRequest_ ? parseRequestLine(startLine) : parseStatusLine(startLine))) return false;
  for (auto& [n, v] : received) addReceivedField(std::move(n), std::move(v));
  return true;
}

void HTTPMessage::addReceivedField(std::string name, std::string value) {
  for (auto& [n, v] : fields_) {
    if (fieldNamesEqual(n, name)) {
      // For example, two "Set-Cookie" fields become "a=1, b=2" under the spelling of the first.
      v += ", " + value;
      return;
    }
  }
  fields_.emplace_back(std::move(name), std::move(value));
}

}  // namespace platform
