// The dictionary every record starts from: the base's {"type"} plus its "className".
#pragma once

#include <optional>

#include "qor/common/artifacts/QORSessionArtifact.h"
#include "qor/sdk/internal/ExactCount.h"

namespace qor::inline v2::internal {

inline std::optional<platform::Json> recordDictionary(const QORSessionArtifact& record, const char* className) {
  auto dictionary = record.QORSessionArtifact::requestDictionary();
  if (!dictionary) dictionary = platform::Json::object();
  (*dictionary)[dictionaryKeyArtifactsClassName] = className;
  return dictionary;
}

}  // namespace qor::internal
