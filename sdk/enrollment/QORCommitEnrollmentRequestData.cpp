/*
 * Holds the values of the commit-enrollment body and lays them out as JSON when the request is
 * built. Only the push token is read from storage at that moment, rather than at construction.
 * Shared helpers add the nonce, the key bytes and the records. withExactCount turns any shortfall
 * into nullopt.
 */
#include "qor/sdk/enrollment/QORCommitEnrollmentRequestData.h"

#include "qor/common/storage/QORCommonData.h"
#include "qor/sdk/authorization/internal/BodyMembers.h"

namespace qor::inline v2 {

std::shared_ptr<QORCommitEnrollmentRequestData> QORCommitEnrollmentRequestData::create(
    platform::OptBytes nonce, std::shared_ptr<QORSecretKey> pubClient, std::shared_ptr<QORSecretKey> pubUtility,
    Records artifacts, std::optional<std::string> deviceId, std::optional<std::string> externalId) {
  return std::shared_ptr<QORCommitEnrollmentRequestData>(
      new QORCommitEnrollmentRequestData(std::move(nonce), std::move(pubClient), std::move(pubUtility),
                                         std::move(artifacts), std::move(deviceId), std::move(externalId)));
}

QORCommitEnrollmentRequestData::QORCommitEnrollmentRequestData(
    platform::OptBytes nonce, std::shared_ptr<QORSecretKey> pubClient, std::shared_ptr<QORSecretKey> pubUtility,
    Records artifacts, std::optional<std::string> deviceId, std::optional<std::string> externalId)
    : QORBaseRequestData(std::move(nonce)),
      pubClient_(std::move(pubClient)),
      pubUtility_(std::move(pubUtility)),
      artifacts_(std::move(artifacts)),
      deviceId_(std::move(deviceId)),
      externalId_(std::move(externalId)) {}

std::optional<platform::Json> QORCommitEnrollmentRequestData::requestDictionary() const {
  platform::Json dictionary = internal::baseBodyMembers(*this);
  // The token is read here, so a token updated between construction and sending is the one that
  // goes out.
  if (auto token = QORCommonData::appPNS()) dictionary["appPNS"] = *token;
  if (externalId_) dictionary["externalId"] = *externalId_;
  internal::putKeyBytes(dictionary, "pubClient", pubClient_);
  if (deviceId_) dictionary["deviceId"] = *deviceId_;
  internal::putKeyBytes(dictionary, "pubVerification", pubUtility_);
  internal::putArtifacts(dictionary, artifacts_);
  // The count is the only check: a helper or condition that skips an absent value leaves the
  // dictionary short. For example, a missing utility key gives six members and nullopt.
  return internal::withExactCount(std::move(dictionary), 7);
}

}  // namespace qor
