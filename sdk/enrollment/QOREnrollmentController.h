// The enrollment flow: binds this device to the user's account at the authorization server with two
// actions, prepare (101) and commit (102). Between them it derives the commit's nonce from the
// prepare answer's seed and the enrollment's own keys and identifiers, and seals the client's
// private key with the server's answer key in the key store under the initial storage key the
// server sends. The commit answer's token "skVTN" marks the device enrolled.
//
// The previous enrollment stays whole until the commit's answer is stored: the run keeps what it
// makes (the enrollment identifier, a device or external identifier when none is stored, the
// utility private key, the sealed key store) and the requests carry it from here. The commit's
// accepted answer switches the device to the new enrollment in one keychain transaction, with its
// token; a switch the keychain refuses ends the run with 44 and leaves the previous one as it was.
// So after a kill at any moment the device holds one whole enrollment, or none.
//
// A run that fails puts every stored value that differs from the snapshot back, in one
// transaction, before its delegate hears the status, so that the delegate (and a new enrollment it
// may start) sees the restored state and nothing is overwritten afterwards.
//
// Main queue only (checked in Debug builds). The enrollment screen owns it and is its weak delegate; the actions
// hold it weakly. The class methods are safe from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor/common/actions/QORBaseClientActionController.h"
#include "qor/common/crypto/QORKeyPair.h"
#include "qor/common/keystore/SensitiveDataManager.h"
#include "qor/sdk/artifacts/QORArtifactDataSource.h"
#include "qor/sdk/codeblocks/EnrollmentActionCodeBlock.h"
#include "qor/sdk/enrollment/QORCommitEnrollmentAction.h"
#include "qor/sdk/enrollment/QORCommitEnrollmentActionDataSource.h"
#include "qor/sdk/enrollment/QORPrepareEnrollmentAction.h"
#include "qor/sdk/enrollment/QORSecureStorageSnapshot.h"
#include "qor/ui/protocols/QOREnrollmentStartProtocol.h"

namespace qor::inline v2 {

class QOREnrollmentController : public QORBaseClientActionController,
                                public virtual QORCommitEnrollmentActionDataSource,
                                public virtual QORArtifactDataSource,
                                public QOREnrollmentStartProtocol {
 public:
  using Records = std::vector<std::shared_ptr<QORSessionArtifact>>;

  // init: an empty record list and a snapshot of the stored values.
  static std::shared_ptr<QOREnrollmentController> create();

  // Stores the push token (nullopt deletes it). On an enrolled device whose stored token differs
  // (an absent stored token or argument counts as different), `reset` runs first. A write the
  // keychain refuses is logged.
  static void updateDeviceToken(const std::optional<std::string>& token);
  // A push token is stored.
  static bool isReadyForEnrollment();
  // An enrollment token is stored.
  static bool isEnrolled();
  // Forgets the enrollment (QORSecureStorage::reset): the device and external identifiers, the
  // headers and the sealed key store stay.
  static void reset();

  // Data sources of the actions.
  std::optional<std::string> enrollmentId() const override;
  std::optional<std::string> deviceId() const override;
  std::optional<std::string> externalId() const override;
  std::shared_ptr<QORSecretKey> pubClient() const override;
  std::shared_ptr<QORSecretKey> pubUtility() const override;
  Records artifacts() const override;

  std::optional<std::string> nonceSeed() const;
  std::shared_ptr<QORKeyPair> keyPairClient() const;
  std::shared_ptr<QORKeyPair> keyPairUtility() const;
  std::shared_ptr<QORPrepareEnrollmentAction> prepareEnrollment() const;
  std::shared_ptr<QORCommitEnrollmentAction> commitEnrollment() const;
  // The values a failing run restores: taken by `init`, and again when a run begins, so that a
  // later run of the same controller never undoes an earlier run that succeeded.
  std::shared_ptr<QORSecureStorageSnapshot> secureStorageSnapshot() const;

  // The enrollment screen starts the run through its start protocol; the run is the base's.
  void start() override { QORBaseClientActionController::start(); }

  // Hooks.
  bool isReadyForStart() override;
  QORStatus possibleErrorStatus() override;
  // The base nonce, the run's identifiers (a new enrollment identifier; device and external
  // identifiers only when none is stored), then the two key pairs; nothing is stored.
  void setupData() override;
  Actions createActions() override;
  // After prepare: the commit's nonce, then the key store sealed under the initial storage key, kept
  // for the switch (an unusable answer key or storage key, or a sealing that fails, ends the run
  // with 0). After commit: the switch with the answer's token (an answer without one ends the run
  // with 0; a switch the keychain refuses with 44).
  void saveActionResponse(const std::shared_ptr<QORBaseClientAction>& action) override;
  // Collects the finished action's records, then the base behaviour.
  void clientActionFinishedWithStatus(const std::shared_ptr<QORBaseClientAction>& action, QORStatus status) override;
  // Restores the snapshot when a run that began ends with another status than 1, then reports.
  // Ends the run: the completion hears the status with the run's key pairs, the snapshot of the
  // stored values and the actions' keys already gone.
  void finishWithErrorStatus(QORStatus status) override;

  // The bytes the commit's nonce is derived from (with the seed after them): the stored server key,
  // the utility public key, the run's device identifier, the push token, the run's external
  // identifier, the client public key and the 4-byte hash code of each record, each left out when
  // absent.
  platform::Bytes createNonceData() const;

 protected:
  QOREnrollmentController();

 private:
  void setIds();
  void setKeys();
  // Seals the key store under the code block's initial storage key into sealedKeyStore_; false when
  // the code block's keys are not usable or a sealing fails.
  bool saveSensitiveData(const std::shared_ptr<EnrollmentActionCodeBlock>& codeBlock);
  // Writes the run's enrollment and its token in one transaction: the keychain's status.
  platform::OSStatus switchToThisEnrollment(const platform::SecretBytes& token) const;

  void dropRunSecrets();

  std::optional<std::string> nonceSeed_;
  std::shared_ptr<QORKeyPair> keyPairClient_;
  std::shared_ptr<QORKeyPair> keyPairUtility_;
  std::shared_ptr<QORPrepareEnrollmentAction> prepareEnrollment_;
  std::shared_ptr<QORCommitEnrollmentAction> commitEnrollment_;
  Records sessionArtifacts_;
  std::shared_ptr<QORSecureStorageSnapshot> secureStorageSnapshot_;
  // Set once a run has begun, cleared when it ends.
  bool rollbackDue_ = false;
  // The run's own values, stored only by the switch.
  std::optional<std::string> enrollmentId_;
  std::optional<std::string> deviceId_;
  std::optional<std::string> externalId_;
  bool deviceIdIsNew_ = false;
  bool externalIdIsNew_ = false;
  std::optional<SensitiveDataManager::SealedPair> sealedKeyStore_;
};

}  // namespace qor
