// The commit-enrollment body: the nonce derived from the prepare answer, the stored push token, the
// run's external and device identifiers, the two public keys of the enrollment and the records of
// the prepare answer. Made for one request; used from one queue at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor/common/artifacts/QORSessionArtifact.h"
#include "qor/common/crypto/QORSecretKey.h"
#include "qor/common/request/QORBaseRequestData.h"

namespace qor::inline v2 {

class QORCommitEnrollmentRequestData : public QORBaseRequestData {
 public:
  using Records = std::vector<std::shared_ptr<QORSessionArtifact>>;

  // initWithNonce:pubClient:pubUtility:artifacts:, with the run's identifiers.
  static std::shared_ptr<QORCommitEnrollmentRequestData> create(
      platform::OptBytes nonce, std::shared_ptr<QORSecretKey> pubClient, std::shared_ptr<QORSecretKey> pubUtility,
      Records artifacts, std::optional<std::string> deviceId, std::optional<std::string> externalId);

  // {"nonceQOR", "appPNS", "externalId", "pubClient", "deviceId", "pubVerification", "artifacts"},
  // the push token read now; nullopt unless all seven are there (a missing key pair, identifier or
  // stored push token, or a record without a dictionary keeps the request from being sent).
  std::optional<platform::Json> requestDictionary() const override;

 protected:
  QORCommitEnrollmentRequestData(platform::OptBytes nonce, std::shared_ptr<QORSecretKey> pubClient,
                                 std::shared_ptr<QORSecretKey> pubUtility, Records artifacts,
                                 std::optional<std::string> deviceId, std::optional<std::string> externalId);

 private:
  std::shared_ptr<QORSecretKey> pubClient_;
  std::shared_ptr<QORSecretKey> pubUtility_;
  Records artifacts_;
  std::optional<std::string> deviceId_;
  std::optional<std::string> externalId_;
};

}  // namespace qor
