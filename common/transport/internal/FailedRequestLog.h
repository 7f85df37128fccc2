// The one system-log line of a request that failed, with its cause. Each cause is logged where it is
// decided, so a failed request leaves exactly one line: the server task for a request it could not
// build or an answer it could not read, the answer's judge for a transport error or an HTTP status,
// the action for an answer that fails its check. Never a key, a nonce or a sealed body; a text that
// came from a server or from the store is quoted as a JSON string, so it cannot forge another line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qor/platform/Error.h"
#include "qor/platform/Json.h"
#include "qor/platform/URL.h"

namespace qor::inline v2::internal {

inline constexpr std::string_view kFailedRequestPrefix = "QOR request failed: ";

// "QOR request failed: <subject>: <cause>".
void logFailedRequest(const std::string& subject, const std::string& cause);

// "action 101" (or "an action without a type").
std::string actionSubject(const std::optional<int64_t>& actionType);
// The URL without its user, query and fragment, which may carry credentials.
std::string urlSubject(const platform::URL& url);
// The text as a JSON string.
std::string jsonQuoted(std::string_view text);

// A transport error of the URL domain: its code, the platform's words and libcurl's own.
std::string transportCause(const platform::Error& error);
// An HTTP status that is not an answer, with the server's "error" object when it sent one.
std::string httpStatusCause(int64_t statusCode, const std::optional<platform::Json>& answer);

}  // namespace qor::internal
