// Building blocks of the authorization bodies: each starts from the base body's members, adds its
// own (a nil value adds nothing) and is kept only when it holds exactly its count.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "qor/common/crypto/QORCryptUtilsB64.h"
#include "qor/platform/Base64.h"
#include "qor/common/crypto/QORSecretKey.h"
#include "qor/common/request/QORBaseRequestData.h"
#include "qor/sdk/artifacts/QORArtifactList.h"
#include "qor/sdk/internal/ExactCount.h"

namespace qor::inline v2::internal {

inline platform::Json baseBodyMembers(const QORBaseRequestData& body) {
  return body.QORBaseRequestData::requestDictionary().value_or(platform::Json::object());
}

inline void putKeyBytes(platform::Json& dictionary, const char* name, const std::shared_ptr<QORSecretKey>& key) {
  if (!key) return;
  // Public keys only: a body is plain JSON.
  if (key->hasData()) dictionary[name] = platform::base64Encode(*key->exposeSecret());
}

inline void putArtifacts(platform::Json& dictionary, const std::vector<std::shared_ptr<QORSessionArtifact>>& records) {
  if (auto list = artifactDictionaries(records)) dictionary["artifacts"] = std::move(*list);
}

}  // namespace qor::internal
