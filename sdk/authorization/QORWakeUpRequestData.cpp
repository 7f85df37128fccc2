/*
 * Builds the wake-up body from the nonce, the session identifier and the records. A dictionary is
 * produced only when all three members end up present.
 */
#include "qor/sdk/authorization/QORWakeUpRequestData.h"

#include "qor/sdk/authorization/internal/BodyMembers.h"

namespace qor::inline v2 {

std::shared_ptr<QORWakeUpRequestData> QORWakeUpRequestData::create(platform::OptBytes nonce,
                                                                   std::optional<int64_t> sessionId, Records artifacts) {
  return std::shared_ptr<QORWakeUpRequestData>(new QORWakeUpRequestData(std::move(nonce), sessionId, std::move(artifacts)));
}

QORWakeUpRequestData::QORWakeUpRequestData(platform::OptBytes nonce, std::optional<int64_t> sessionId, Records artifacts)
    : QORBaseRequestData(std::move(nonce)), sessionId_(sessionId), artifacts_(std::move(artifacts)) {}

std::optional<platform::Json> QORWakeUpRequestData::requestDictionary() const {
  platform::Json dictionary = internal::baseBodyMembers(*this);
  // An absent session identifier adds no member, so the count check below fails.
  if (sessionId_) dictionary["sessionId"] = *sessionId_;
  internal::putArtifacts(dictionary, artifacts_);
  // Three members are required. For example, a nonce and records without a session identifier make
  // two, and the result is nullopt.
  return internal::withExactCount(std::move(dictionary), 3);
}

}  // namespace qor
