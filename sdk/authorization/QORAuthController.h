// One authorization, from the push that announces a session to the commit of the user's decision.
// It runs wake-up, the two handshake steps and prepare; serves the actions their nonces (derived
// from the seeds of the code blocks), the session's ECDH key pair and the agreed secret; opens the
// sealed key store with the storage key of the wake-up answer and seals it again under the next
// one; then pauses and tells its delegate. The presenter reads the transaction, appends its own
// records and sends the decision; the controller adds the no-motion record, the device-integrity
// findings and the user's answer, sealed for the server, and runs the commit. The final status
// reaches the delegate once.
//
// The key store: the wake-up's storage key opens the current pair or an earlier one, and the store
// is sealed again under the next key before the first handshake step is sent (SensitiveDataManager
// says which pairs stay). A store that does not open ends the run with 64; a re-sealing the
// keychain refuses ends it with 44; both before anything more is sent, with the store as it was.
// Once the commit is accepted the server holds this run's key, and the earlier pairs go.
// Authorizations of processes that share the keychain file take turns from the wake-up until the
// first handshake step's answer: the run waits for the keychain's lock on main-queue turns (every
// 50 ms, at most 30 s, then 60) before it sends the wake-up, and lets it go at that answer, when
// the run ends, or when it goes away.
//
// Exactly one decision is taken, and only while paused after prepare; any other is ignored. Device
// motion is sampled from creation until motion is seen, the decision, the end of the run,
// `endWithoutDecision`, or the controller going away.
//
// The run's keys are dropped when it ends: before the delegate hears the final status, when it is
// abandoned or ended without a decision (once no answer is on its way), not when the controller goes.
//
// Main queue only (checked in Debug builds). The owner (a presenter) holds it; it holds its actions
// and its delegate weakly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor/KivAbstractCore/DeclinedTransactionData.h"
#include "qor/common/actions/QORBaseClientActionController.h"
#include "qor/common/crypto/QORKeyPair.h"
#include "qor/common/keystore/SensitiveDataManager.h"
#include "qor/platform/Clock.h"
#include "qor/platform/Json.h"
#include "qor/sdk/artifacts/QORMotionArtifact.h"
#include "qor/sdk/artifacts/QORUserAnswerFactory.h"
#include "qor/sdk/authorization/QORAuthControllerDelegate.h"
#include "qor/sdk/authorization/QORCommitAuthActionDataSource.h"
#include "qor/sdk/authorization/QORWakeUpActionDataSource.h"

namespace platform::inline qor_v2 {
class KeychainLock;
}

namespace qor::inline v2 {

class QORAuthController : public QORBaseClientActionController,
                          public virtual QORWakeUpActionDataSource,
                          public virtual QORCommitAuthActionDataSource {
 public:
  using Records = std::vector<std::shared_ptr<QORSessionArtifact>>;

  // initWithSessionId: motion sampling starts at once. Set the delegate, then `start`.
  static std::shared_ptr<QORAuthController> create(std::optional<int64_t> sessionId);
  ~QORAuthController() override;

  // The delegate as the narrower protocol (nullptr when gone or of another kind).
  std::shared_ptr<QORAuthControllerDelegate> authDelegate() const;

  // The user's decision, from the presenters; each is taken only while paused, and only once.
  // The value: the PIN (PIN and set-PIN screens), "YES" (a confirm), or the biometry type text; one
  // secret type for all, so that a PIN never passes as plain text. It is wiped once sealed (or at
  // once when the decision is ignored).
  void commitAuth(platform::SecretBytes value);
  void cancelAuth();
  // A decline from the cross-platform UI: 414 "YES" when the user forgot the PIN, else 401 "NO".
  void cancelAuth(const std::shared_ptr<DeclinedTransactionData>& data);
  // The presenter ends the run without a decision (its time-out, its screens gone): sampling stops,
  // and once paused no decision is taken any more. The delegate hears nothing more.
  void endWithoutDecision();
  // Ends the run from outside, whatever its phase (a newer authorization takes its place): no further
  // request is sent, no decision is taken, motion sampling stops and the delegate hears nothing more.
  // A request already on its way may still be answered; the answer is dropped, except that a wake-up
  // answer still re-seals the key store, since the server has already moved on to the storage key it
  // announced. Idempotent.
  void abandon();
  bool isAbandoned() const;
  // The commit of the user's decision is on its way: the run ends with that commit's own status.
  bool isCommitting() const;
  // A request of this run is on its way and its answer (or failure) has not arrived yet.
  bool hasRequestInFlight() const;
  // Nothing of this run is or will be on its way: never started, or over with no request in flight.
  bool isSettled() const;
  // `then` runs once, on a later turn of the main queue, when the run is over (its final status
  // reported, ended without a decision, or abandoned) and none of its requests is on its way any
  // more. A run whose commit is under way is over when the commit's answer has been handled. The
  // controller keeps itself alive until then, so an answer still on its way is taken in.
  void whenSettled(std::function<void()> then);

  // Set by a presenter when the user falls back from biometrics to the PIN.
  bool isFallbackUsed() const;
  void setIsFallbackUsed(bool used);

  // The transaction, for the presenters after the pause.
  const std::optional<std::string>& chainType() const;
  const std::optional<platform::Json>& guiData() const;
  const std::optional<platform::Json>& flutterGuiData() const;
  const std::optional<platform::Json>& paymentData() const;
  int32_t pinCodeLength() const;
  bool isFlutter() const;

  // The records of the session in the order they were gathered; presenters append theirs (alerts,
  // overlays) before they send the decision.
  Records artifacts() const override;
  void appendArtifact(std::shared_ptr<QORSessionArtifact> record);
  const std::shared_ptr<QORMotionArtifact>& motionArtifact() const;
  // True while paused after prepare, waiting for the decision.
  bool isPaused() const;

  // Data sources of the actions.
  std::optional<int64_t> sessionId() const override;
  std::shared_ptr<QORSecretKey> pubQORDH() const override;
  std::shared_ptr<QORSecretKey> prvClient() const override;
  std::shared_ptr<QORSecretKey> pubVTNDH() const override;
  std::shared_ptr<QORSecretKey> sharedSecretDh() const override;
  // The server's answer key, from the key store.
  const std::shared_ptr<QORSecretKey>& pubSps() const;

  // Hooks of the base controller.
  bool isReadyForStart() override;
  QORStatus possibleErrorStatus() override;
  void setupData() override;
  Actions createActions() override;
  // Sends the wake-up once the keychain's lock is held.
  void runFirstAction(const std::shared_ptr<QORBaseClientAction>& action) override;
  void saveActionResponse(const std::shared_ptr<QORBaseClientAction>& action) override;
  void runNextAction(const std::shared_ptr<QORBaseClientAction>& action) override;
  void clientActionFinishedWithStatus(const std::shared_ptr<QORBaseClientAction>& action, QORStatus status) override;
  void finishWithErrorStatus(QORStatus status) override;
  void resetData() override {}
  std::optional<std::string> urlPath() const override;

 protected:
  explicit QORAuthController(std::optional<int64_t> sessionId);

  // Seals the answer (the key as the answer type and the transaction say) and appends it.
  virtual void addUserAnswerArtifactOfType(int64_t type, const platform::SecretBytes& value);
  // nonce := MD5 of the prepare seed.
  virtual void genrateCommitAuthNonce();

 private:
  enum class Phase { created, running, paused, committing, finished };

  std::shared_ptr<QORAuthController> self();
  // Moves paused -> committing; false for any other phase (the decision is then ignored).
  bool takeDecision();
  void decide(int64_t type, platform::SecretBytes value);
  // The run is over: the answer records let go of their values (a PIN sent unsealed is one).
  void wipeUserAnswers();
  void continueWithCommitAuthAction();
  // Opens the key store with the wake-up's storage key and seals it under the next one: 1 to go on,
  // 64 when it does not open, 44 when the keychain refuses the re-sealing.
  QORStatus rotateKeyStore(const std::shared_ptr<QORBaseClientAction>& wakeUp);
  // After the accepted commit: drops the earlier pairs when this run re-sealed the store and the
  // lock is free.
  void seeKeyStoreThrough();
  std::shared_ptr<QORSecretKey> pinKey(bool& sealable) const;
  // The answer of an abandoned run's last request: only a wake-up's key-store re-sealing is kept.
  void takeInAbandonedAnswer(const std::shared_ptr<QORBaseClientAction>& action, QORStatus status);
  // Once the run is over and nothing is on its way, the waiting blocks are posted and the controller
  // lets go of itself.
  void settleIfOver();
  // The run is over: its keys (the ECDH pair and secret, the client's and the answer key, every
  // action's header keys and opened answers, the PIN key's text) go now, whoever still holds the
  // controller (the host keeps it for a while after the decision).
  void dropRunSecrets();

  const std::optional<int64_t> sessionId_;
  bool isFallbackUsed_ = false;
  Phase phase_ = Phase::created;
  bool endedWithoutDecision_ = false;
  bool abandoned_ = false;
  bool requestInFlight_ = false;
  std::vector<std::function<void()>> whenSettled_;
  // Held while somebody waits for the run to settle.
  std::shared_ptr<QORAuthController> keepAlive_;
  Records artifacts_;
  std::optional<std::string> nonceSeed_;
  std::shared_ptr<QORKeyPair> keyPairDh_;
  mutable std::shared_ptr<QORSecretKey> pubVTNDHKey_;
  mutable std::shared_ptr<QORSecretKey> generatedSharedSecretDh_;
  std::shared_ptr<QORSecretKey> prvClient_;
  std::shared_ptr<QORSecretKey> pubSps_;
  std::shared_ptr<QORBaseClientAction> wakeUp_, handshakeStep1_, handshakeStep2_, prepareAuth_;
  std::unique_ptr<platform::KeychainLock> keyStoreLock_;  // from the wake-up to the handshake's answer
  std::optional<SensitiveDataManager::SealedPair> sealedByRun_;  // the pair this run made current
  std::optional<std::string> chainType_;
  std::optional<platform::Json> guiData_;
  std::optional<platform::Json> flutterGuiData_;
  std::optional<platform::Json> paymentData_;
  int32_t pinCodeLength_ = 0;
  bool isFlutter_ = false;
  std::shared_ptr<QORMotionArtifact> motionArtifact_;
  std::shared_ptr<QORUserAnswerFactory> userAnswerFactory_;
};

}  // namespace qor
