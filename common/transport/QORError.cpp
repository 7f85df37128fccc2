/*
 * Makes errors of QORErrorDomain and reads them back apart. An underlying error is kept in the
 * user info as a JSON object with "domain", "code" and "userInfo" members. underlyingError
 * rebuilds it only when both the domain and the code have the right JSON types.
 */
#include "qor/common/transport/QORError.h"

namespace qor::inline v2 {

const char* const QORErrorDomain = "QORErrorDomain";

platform::Error QORError::error() { return platform::Error::make(QORErrorDomain, QORErrorDefaultCode); }

platform::Error QORError::errorWithCode(int64_t code, const std::optional<platform::Error>& underlyingError,
                                        const std::optional<std::string>& localizedDescription) {
  platform::Json userInfo = platform::Json::object();
  if (underlyingError) {
    // The nested error is flattened to plain JSON, so an error wrapped more deeply survives only
    // through its own userInfo.
    userInfo[kUnderlyingErrorKey] = {
        {"domain", underlyingError->domain}, {"code", underlyingError->code}, {"userInfo", underlyingError->userInfo}};
  }
  if (localizedDescription) userInfo[platform::kLocalizedDescriptionKey] = *localizedDescription;
  return platform::Error::make(QORErrorDomain, code, std::move(userInfo));
}

std::optional<platform::Error> QORError::underlyingError(const platform::Error& error) {
  auto it = error.userInfo.find(kUnderlyingErrorKey);
  if (it == error.userInfo.end() || !it->is_object()) return std::nullopt;
  const auto& stored = *it;
  // A malformed entry, such as one whose code is a string, gives nullopt rather than a half-made
  // error.
  if (!stored.contains("domain") || !stored["domain"].is_string() || !stored.contains("code") ||
      !stored["code"].is_number_integer()) {
    return std::nullopt;
  }
  // A missing "userInfo" becomes an empty object.
  return platform::Error::make(stored["domain"], stored["code"], stored.value("userInfo", platform::Json::object()));
}

}  // namespace qor
