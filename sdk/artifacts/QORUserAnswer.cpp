#include "qor/sdk/artifacts/QORUserAnswer.h"

#include "qor/sdk/artifacts/internal/RecordDictionary.h"

namespace qor::inline v2 {

std::shared_ptr<QORUserAnswer> QORUserAnswer::create(std::optional<int64_t> type, platform::OptSecretBytes valueB64) {
  return std::make_shared<QORUserAnswer>(type, std::move(valueB64));
}

QORUserAnswer::QORUserAnswer(std::optional<int64_t> type, platform::OptSecretBytes valueB64)
    : QORSessionArtifact(type), value_(std::move(valueB64)) {}

std::optional<platform::Json> QORUserAnswer::requestDictionary() const {
  auto dictionary = internal::recordDictionary(*this, "UserAnswer");
  // The body's own copy: the commit's sealed request is built from plain JSON. It is written into
  // the text the body already holds on the heap: a short text made apart and moved in would leave
  // its characters in the inline buffer it had on this stack.
  if (value_) {
    auto& value = (*dictionary)[dictionaryKeyArtifactsValue];
    value = platform::Json::string_t();
    value.get_ref<platform::Json::string_t&>().assign(value_->exposeSecretText());
  }
  return internal::withExactCount(std::move(*dictionary), 3);
}

}  // namespace qor
