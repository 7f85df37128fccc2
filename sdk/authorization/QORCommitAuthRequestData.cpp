/*
 * Builds the commit body from the nonce and the session's records. A dictionary is produced only
 * when both members end up present, so a missing nonce or a record that could not be sealed yields
 * no body at all.
 */
#include "qor/sdk/authorization/QORCommitAuthRequestData.h"

#include "qor/sdk/authorization/internal/BodyMembers.h"

namespace qor::inline v2 {

std::shared_ptr<QORCommitAuthRequestData> QORCommitAuthRequestData::create(platform::OptBytes nonce, Records artifacts) {
  return std::shared_ptr<QORCommitAuthRequestData>(new QORCommitAuthRequestData(std::move(nonce), std::move(artifacts)));
}

QORCommitAuthRequestData::QORCommitAuthRequestData(platform::OptBytes nonce, Records artifacts)
    : QORBaseRequestData(std::move(nonce)), artifacts_(std::move(artifacts)) {}

std::optional<platform::Json> QORCommitAuthRequestData::requestDictionary() const {
  platform::Json dictionary = internal::baseBodyMembers(*this);
  internal::putArtifacts(dictionary, artifacts_);
  // Two members are expected. If either one was left out, the count falls short and the result is
  // nullopt.
  return internal::withExactCount(std::move(dictionary), 2);
}

}  // namespace qor
