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
// token; a switch the keychain refuses ends the run with 44. A failed run writes nothing back: the
// store stays as it is, with whatever other runs wrote meanwhile.
//
// Between the commit and the switch the server may hold the new enrollment, the previous one or
// both, and only the commit's answer would tell. So before the commit is sent the run takes the
// keychain's lock (as an authorization does for its wake-up, waiting up to 30 s) and stores its
// enrollment identifier as pending; the switch deletes the mark. While a mark is stored (the
// process was killed, the answer was lost or refused, the switch failed) `isEnrolled` is false:
// the host enrolls again, which recovers whichever way the server went.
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
#include "qor/platform/Queue.h"
#include "qor/platform/keychain/Keychain.h"
#include "qor/sdk/artifacts/QORArtifactDataSource.h"
#include "qor/sdk/codeblocks/EnrollmentActionCodeBlock.h"
#include "qor/sdk/enrollment/QORCommitEnrollmentAction.h"
#include "qor/sdk/enrollment/QORCommitEnrollmentActionDataSource.h"
#include "qor/sdk/enrollment/QORPrepareEnrollmentAction.h"
#include "qor/ui/protocols/QOREnrollmentStartProtocol.h"

namespace qor::inline v2 {

class QOREnrollmentController : public QORBaseClientActionController,
                                public virtual QORCommitEnrollmentActionDataSource,
                                public virtual QORArtifactDataSource,
                                public QOREnrollmentStartProtocol {
 public:
  using Records = std::vector<std::shared_ptr<QORSessionArtifact>>;

  // init: an empty record list.
  static std::shared_ptr<QOREnrollmentController> create();

  // Stores the push token (nullopt deletes it). On an enrolled device whose stored token differs
  // (an absent stored token or argument counts as different), `reset` runs first. A write the
  // keychain refuses is logged.
  static void updateDeviceToken(const std::optional<std::string>& token);
  // A push token is stored.
  static bool isReadyForEnrollment();
  // An enrollment token is stored and no re-enrollment's commit is pending.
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
  // After prepare: the commit goes out once the keychain's lock is held and the run is marked
  // pending (60 when another run holds the lock past the wait, 44 when it cannot be had or the mark
  // cannot be stored).
  void runNextAction(const std::shared_ptr<QORBaseClientAction>& action) override;
  // Ends the run: the lock goes, and the completion hears the status with the run's key pairs and
  // the actions' keys already gone; then what waits for the run's end runs.
  void finishWithErrorStatus(QORStatus status) override;
  // `then` runs on a later turn of the main queue once the run under way has ended (at once, posted,
  // when none is).
  void whenFinished(platform::Task then);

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
  // Writes the run's enrollment and its token, and deletes the run's pending mark, in one
  // transaction made only while the mark is still this run's: the keychain's status.
  platform::OSStatus switchToThisEnrollment(const platform::SecretBytes& token) const;

  void dropRunSecrets();

  std::optional<std::string> nonceSeed_;
  std::shared_ptr<QORKeyPair> keyPairClient_;
  std::shared_ptr<QORKeyPair> keyPairUtility_;
  std::shared_ptr<QORPrepareEnrollmentAction> prepareEnrollment_;
  std::shared_ptr<QORCommitEnrollmentAction> commitEnrollment_;
  Records sessionArtifacts_;
  // From the commit to the end of the run.
  std::unique_ptr<platform::KeychainLock> keyStoreLock_;
  std::vector<platform::Task> whenFinished_;
  // The run's own values, stored only by the switch.
  std::optional<std::string> enrollmentId_;
  std::optional<std::string> deviceId_;
  std::optional<std::string> externalId_;
  bool deviceIdIsNew_ = false;
  bool externalIdIsNew_ = false;
  std::optional<SensitiveDataManager::SealedPair> sealedKeyStore_;
};

}  // namespace qor
