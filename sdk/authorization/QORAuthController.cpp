/*
 * Runs one authorization: a wake-up, two handshake steps and a prepare, then a pause for the
 * user's decision, then a commit. The base controller starts each action in list order and reports
 * back through saveActionResponse, runNextAction and clientActionFinishedWithStatus. This class
 * adds the nonce for each request, a key-store lock held around the wake-up, the re-sealing of the
 * key store under the next storage key, and the records sent with the commit. phase_,
 * requestInFlight_, endedWithoutDecision_ and abandoned_ together decide when the run is settled
 * and the whenSettled callbacks may run; every entry point is checked to be on the main queue.
 */
#include "qor/sdk/authorization/QORAuthController.h"

#include <algorithm>
#include <utility>

#include "qor/common/actions/QORClientActionConstants.h"
#include "qor/common/crypto/QORCryptUtils.h"
#include "qor/common/crypto/QORCryptUtilsAsymmetric.h"
#include "qor/common/keystore/SensitiveDataManager.h"
#include "qor/platform/Queue.h"
#include "qor/platform/SystemLog.h"
#include "qor/platform/keychain/Keychain.h"
#include "qor/sdk/QORConstants.h"
#include "qor/sdk/authorization/QORCommitAuthAction.h"
#include "qor/sdk/authorization/QORHandshakeStep1Action.h"
#include "qor/sdk/authorization/QORHandshakeStep1Response.h"
#include "qor/sdk/authorization/QORHandshakeStep2Action.h"
#include "qor/sdk/authorization/QORPrepareAuthAction.h"
#include "qor/sdk/authorization/QORWakeUpAction.h"
#include "qor/sdk/authorization/QORWakeUpResponse.h"
#include "qor/sdk/authorization/QorPrepareAuthResponse.h"
#include "qor/sdk/enrollment/QOREnrollmentController.h"
#include "qor/sdk/integrity/QORDeviceIntegrity.h"
#include "qor/sdk/internal/KeyStoreTurn.h"

namespace qor::inline v2 {
namespace {

// The flutter GUI data member that carries the Base64 PIN key; pinKey reads it and dropRunSecrets
// erases it.
constexpr const char* kPinKeyMember = "argCustomEncryptionPinKey";

// A null key and a key without data both count as absent.
bool hasBytes(const std::shared_ptr<QORSecretKey>& key) { return key && key->hasData(); }

// A public key's bytes for a nonce's input.
platform::OptBytes publicBytes(const std::shared_ptr<QORSecretKey>& key) {
  if (!hasBytes(key)) return std::nullopt;
  return platform::Bytes(key->exposeSecret()->begin(), key->exposeSecret()->end());
}

// Maps the prepared chain type to the answer type; a nil or unknown chain type falls back to the
// device-info type.
int64_t answerTypeForChain(const std::optional<std::string>& chainType) {
  if (chainType == QORAuthControllerOkChainType) return QORUserAnswerTypeAuthResultOK;
  if (chainType == QORAuthControllerBiometricChainType) return QORUserAnswerTypeAuthResultBiometric;
  if (chainType == QORAuthControllerPinChainType) return QORUserAnswerTypeAuthResultPin;
  if (chainType == QORAuthControllerSetPinChainType) return QORUserAnswerTypeAuthResultSetPin;
  return QORUserAnswerTypeAuthResultDeviceInfo;
}

}  // namespace

// Always owned by a shared_ptr, because self() and the callbacks rely on shared_from_this.
std::shared_ptr<QORAuthController> QORAuthController::create(std::optional<int64_t> sessionId) {
  return std::shared_ptr<QORAuthController>(new QORAuthController(sessionId));
}

// Motion sampling starts as soon as the controller is made, before any request is sent.
QORAuthController::QORAuthController(std::optional<int64_t> sessionId)
    : sessionId_(sessionId),
      motionArtifact_(QORMotionArtifact::create()),
      userAnswerFactory_(QORUserAnswerFactory::create()) {}

// The motion record can outlive the controller in the records list, so its timer and manager are
// stopped here.
QORAuthController::~QORAuthController() { motionArtifact_->stopTrackingMotions(); }

// Casts the base's shared_from_this down to this class; this works only for a controller made by
// create.
std::shared_ptr<QORAuthController> QORAuthController::self() {
  return std::static_pointer_cast<QORAuthController>(shared_from_this());
}

std::shared_ptr<QORAuthControllerDelegate> QORAuthController::authDelegate() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Null when the delegate has gone or is not an authorization delegate.
  return std::dynamic_pointer_cast<QORAuthControllerDelegate>(delegate().lock());
}

bool QORAuthController::isFallbackUsed() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return isFallbackUsed_;
}

void QORAuthController::setIsFallbackUsed(bool used) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  isFallbackUsed_ = used;
}

const std::optional<std::string>& QORAuthController::chainType() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return chainType_;
}

const std::optional<platform::Json>& QORAuthController::guiData() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return guiData_;
}

const std::optional<platform::Json>& QORAuthController::flutterGuiData() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return flutterGuiData_;
}

const std::optional<platform::Json>& QORAuthController::paymentData() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return paymentData_;
}

int32_t QORAuthController::pinCodeLength() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return pinCodeLength_;
}

bool QORAuthController::isFlutter() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return isFlutter_;
}

// Returns a copy, so a caller holds a snapshot that later appends do not change.
QORAuthController::Records QORAuthController::artifacts() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return artifacts_;
}

void QORAuthController::appendArtifact(std::shared_ptr<QORSessionArtifact> record) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  artifacts_.push_back(std::move(record));
}

const std::shared_ptr<QORMotionArtifact>& QORAuthController::motionArtifact() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return motionArtifact_;
}

std::optional<int64_t> QORAuthController::sessionId() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return sessionId_;
}

std::shared_ptr<QORSecretKey> QORAuthController::prvClient() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return prvClient_;
}

const std::shared_ptr<QORSecretKey>& QORAuthController::pubSps() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return pubSps_;
}

bool QORAuthController::isPaused() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return phase_ == Phase::paused;
}

std::shared_ptr<QORSecretKey> QORAuthController::pubQORDH() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Null before setupData and after dropRunSecrets.
  return keyPairDh_ ? keyPairDh_->publicKey() : nullptr;
}

std::shared_ptr<QORSecretKey> QORAuthController::pubVTNDH() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Restored from the step 1 answer on first use and cached. A failed restore leaves the cache
  // empty, so the next call tries again.
  if (pubVTNDHKey_) return pubVTNDHKey_;
  auto answer = handshakeStep1_ ? std::dynamic_pointer_cast<QORHandshakeStep1Response>(handshakeStep1_->response())
                                : nullptr;
  // Before the first handshake answer there is nothing to cache.
  if (!answer) return nullptr;
  pubVTNDHKey_ = QORCryptUtilsAsymmetric::restoreSecretKeyFromBase64String(answer->pubVTNDHBase64());
  return pubVTNDHKey_;
}

std::shared_ptr<QORSecretKey> QORAuthController::sharedSecretDh() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Derived once, from this run's private DH key and the server's DH key, then kept until
  // dropRunSecrets.
  if (!generatedSharedSecretDh_ && keyPairDh_) {
    generatedSharedSecretDh_ =
        QORCryptUtilsAsymmetric::generateSharedSecretWithPrivateKey(keyPairDh_->privateKey(), pubVTNDH());
  }
  return generatedSharedSecretDh_;
}

bool QORAuthController::isReadyForStart() { return QOREnrollmentController::isEnrolled(); }

QORStatus QORAuthController::possibleErrorStatus() { return QORStatusNotEnrolled; }

std::optional<std::string> QORAuthController::urlPath() const { return std::string(QORClientActionPathAuth); }

// The base sets up first. Each run then gets a fresh DH pair and enters running, which the lock
// guard in runFirstAction checks.
void QORAuthController::setupData() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  QORBaseClientActionController::setupData();
  keyPairDh_ = QORCryptUtilsAsymmetric::generateKeyPairDh();
  phase_ = Phase::running;
}

QORBaseClientActionController::Actions QORAuthController::createActions() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  auto me = self();
  wakeUp_ = QORWakeUpAction::create();
  handshakeStep1_ = QORHandshakeStep1Action::create();
  handshakeStep2_ = QORHandshakeStep2Action::create();
  prepareAuth_ = QORPrepareAuthAction::create();
  // This order is the order of the requests; runNextAction finds an action's successor in it.
  Actions list = {wakeUp_, handshakeStep1_, handshakeStep2_, prepareAuth_};
  for (const auto& action : list) {
    action->setDataSource(me);
    action->setDelegate(me);
  }
  return list;
}

// The lock is taken asynchronously, and the guard runs first. If the lock is not taken, the run
// ends with the given failure. Otherwise the controller holds the lock until the step 1 answer or
// the run's end, and marks a request in flight before the wake-up starts.
void QORAuthController::runFirstAction(const std::shared_ptr<QORBaseClientAction>& action) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  internal::takeKeyStoreLock(
      weak_from_this(),
      // A run that ended meanwhile, or was followed by another, sends nothing.
      [this, action] { return phase_ == Phase::running && action == wakeUp_; },
      [this, action](std::unique_ptr<platform::KeychainLock> lock, QORStatus failure) {
        if (!lock) return finishWithErrorStatus(failure);
        keyStoreLock_ = std::move(lock);
        requestInFlight_ = true;
        action->start();
      });
}

// keep holds the controller through the base's callbacks, which may release its last owner.
void QORAuthController::clientActionFinishedWithStatus(const std::shared_ptr<QORBaseClientAction>& action,
                                                       QORStatus status) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  auto keep = self();
  requestInFlight_ = false;
  // An abandoned run only finishes its key-store rotation and frees the lock and secrets. A live
  // run takes the action's records first, so they precede any the base's next step adds.
  if (abandoned_) {
    takeInAbandonedAnswer(action, status);
    // Nothing of this run follows: another run may open the key store now.
    keyStoreLock_.reset();
    dropRunSecrets();
  } else {
    for (auto& record : action->artifacts()) artifacts_.push_back(std::move(record));
    QORBaseClientActionController::clientActionFinishedWithStatus(action, status);
  }
  // Runs last, after requestInFlight_ is cleared, so waiters can be released by this answer.
  settleIfOver();
}

void QORAuthController::takeInAbandonedAnswer(const std::shared_ptr<QORBaseClientAction>& action, QORStatus status) {
  // The server took this wake-up and moved on to the storage key it announced: without the
  // re-sealing the next run's wake-up could not open the key store.
  if (action != wakeUp_ || status != QORStatusSuccess) return;
  if (QORStatus rotated = rotateKeyStore(action); rotated != QORStatusSuccess) {
    platform::systemLog(platform::LogLevel::warning,
                        "The key store was not sealed again for the wake-up answer of an abandoned "
                        "authorization (" +
                            std::to_string(static_cast<int64_t>(rotated)) + ")");
  }
}

// Settled when no request is in flight and the run has either ended or never started.
bool QORAuthController::isSettled() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  const bool over = phase_ == Phase::finished || endedWithoutDecision_;
  return !requestInFlight_ && (over || phase_ == Phase::created);
}

// Waits for three things: an ended run, no request in flight and at least one waiter. The posted
// block holds the controller itself, so dropping keepAlive_ here does not free it early.
void QORAuthController::settleIfOver() {
  const bool over = phase_ == Phase::finished || endedWithoutDecision_;
  if (!over || requestInFlight_ || whenSettled_.empty()) return;
  // Posted, so that whoever waits never runs inside this controller's own calls; the block holds
  // the controller until it has run.
  platform::MainQueue::shared()->post([waiting = std::exchange(whenSettled_, {}), keep = self()] {
    for (const auto& then : waiting) {
      if (then) then();
    }
  });
  keepAlive_.reset();
}

// The first call does the work and later calls return at once. Clearing the delegate stops further
// callbacks into screens that have gone.
void QORAuthController::abandon() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (std::exchange(abandoned_, true)) return;
  endedWithoutDecision_ = true;
  phase_ = Phase::finished;
  motionArtifact_->stopTrackingMotions();
  wipeUserAnswers();
  setDelegate({});
  // A wake-up still waiting for the lock is never sent; one on its way keeps the lock until its
  // answer has re-sealed the store, and the run's keys until its answer is opened.
  if (!requestInFlight_) {
    keyStoreLock_.reset();
    dropRunSecrets();
  }
  settleIfOver();
}

bool QORAuthController::isAbandoned() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return abandoned_;
}

bool QORAuthController::isCommitting() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return phase_ == Phase::committing;
}

bool QORAuthController::hasRequestInFlight() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return requestInFlight_;
}

// Holds the controller until it settles. If it is already settled, the waiters are posted at once.
void QORAuthController::whenSettled(std::function<void()> then) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  whenSettled_.push_back(std::move(then));
  keepAlive_ = self();
  settleIfOver();
}

void QORAuthController::saveActionResponse(const std::shared_ptr<QORBaseClientAction>& action) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Any code-block answer updates the seed; an answer without a block clears it to nullopt.
  if (auto answer = std::dynamic_pointer_cast<QorCodeBlockResponse>(action->response())) {
    auto block = answer->getCodeBlock();
    nonceSeed_ = block ? block->seed() : std::nullopt;
  }
  if (action == wakeUp_) {
    // The wake-up nonce mixes the seed with this run's public DH key. A failed rotation ends the
    // run before the handshake is sent.
    setNonce(QORCryptUtils::generateNonce(nonceSeed_, publicBytes(pubQORDH())));
    if (QORStatus status = rotateKeyStore(action); status != QORStatusSuccess) finishWithErrorStatus(status);
  } else if (action == handshakeStep1_) {
    // The server has taken the key announced at the wake-up: another process may open the store.
    keyStoreLock_.reset();
    platform::Bytes keys;
    // The step 1 nonce mixes the seed with the client's public DH key followed by the server's; a
    // missing key adds no bytes.
    for (const auto& key : {pubQORDH(), pubVTNDH()}) {
      if (auto bytes = publicBytes(key)) keys.insert(keys.end(), bytes->begin(), bytes->end());
    }
    setNonce(QORCryptUtils::generateNonce(nonceSeed_, keys));
  } else if (action == handshakeStep2_) {
    // Step 2 uses a fresh nonce with neither seed nor key.
    setNonce(QORCryptUtils::generateNonce());
  } else if (action == prepareAuth_) {
    auto answer = std::dynamic_pointer_cast<QorPrepareAuthResponse>(action->response());
    if (auto block = answer ? answer->codeBlock() : nullptr) {
      // The prepare answer fills in what the pause and the decision read: chain type, GUI data,
      // payment data and PIN length.
      chainType_ = block->chainType();
      guiData_ = block->guiData();
      flutterGuiData_ = block->flutterGuiData();
      paymentData_ = block->paymentData();
      pinCodeLength_ = block->pinCodeLength();
    }
  } else if (std::dynamic_pointer_cast<QORCommitAuthAction>(action)) {
    // Only a commit answer leads here; then the earlier sealings may be dropped.
    seeKeyStoreThrough();
  }
}

// Opens the store with the current storage key from the wake-up answer and keeps the client and
// server keys it holds. It then re-seals the store under the announced next key. Any status but
// success stops the run before the handshake.
QORStatus QORAuthController::rotateKeyStore(const std::shared_ptr<QORBaseClientAction>& wakeUp) {
  auto answer = std::dynamic_pointer_cast<QORWakeUpResponse>(wakeUp->response());
  auto block = answer ? answer->codeBlock() : nullptr;
  // A wake-up without its code block cannot open the store.
  if (!block) return QORStatusSensitiveDataDecryptionError;
  auto current = QORCryptUtilsAsymmetric::restoreSecretKeyFromBase64(block->prvStorageCurrent());
  // The storage key's one use is this opening: its text goes at once.
  block->dropSecrets();
  auto opened = SensitiveDataManager::openStore(current);
  if (!opened) return QORStatusSensitiveDataDecryptionError;
  // The client key and the server key are kept for the run; the commit seals non-PIN answers under
  // pubSps_.
  prvClient_ = opened->data->prvClient();
  pubSps_ = opened->data->pubSps();
  const auto nextText = block->pubStorageNext();
  auto next = QORCryptUtilsAsymmetric::restoreSecretKeyFromBase64String(nextText);
  auto rotation = SensitiveDataManager::rotateSensitiveData(*opened, next);
  switch (rotation.outcome) {
    case SensitiveDataManager::Rotation::Outcome::notSealed:
      if (nextText) {
        // The server takes the announced key at the handshake, and the store would not open under
        // it: every later wake-up would end with 64. So the handshake is not sent.
        platform::systemLog(platform::LogLevel::error, "The key store was not sealed again: the next storage key does not seal; status 44");
        return QORStatusInternalCommonError;
      }
      // No next key announced: nothing to seal under; the run goes on with the opened keys.
      platform::systemLog(platform::LogLevel::warning, "The key store was not sealed again: the wake-up answer announced no next storage key");
      return QORStatusSuccess;
    case SensitiveDataManager::Rotation::Outcome::changed:
      // Another run or process (an enrollment, an authorization) wrote the store since the wake-up
      // read it: sealing what was read would undo that write.
      platform::systemLog(platform::LogLevel::error, "The key store was not sealed again: it changed since the wake-up read it; status 44");
      return QORStatusInternalCommonError;
    case SensitiveDataManager::Rotation::Outcome::notWritten:
      // The server would take the next key at the handshake while the store stays under this one.
      platform::systemLog(platform::LogLevel::error,
                          "The key store could not be sealed again: the keychain refused the write (" +
                              QORSecureStorage::statusText(rotation.status) + "); status 44");
      return QORStatusInternalCommonError;
    case SensitiveDataManager::Rotation::Outcome::resealed:
      break;
  }
  // Only informational: the rotation still succeeded.
  if (rotation.droppedPairs > 0) {
    platform::systemLog(platform::LogLevel::info, "The key store dropped its " + std::to_string(rotation.droppedPairs) +
                                                      " oldest earlier sealings to stay within its bound");
  }
  // Kept for seeKeyStoreThrough, which drops the earlier pairs once the commit has been answered.
  sealedByRun_ = std::move(rotation.current);
  return QORStatusSuccess;
}

// Does nothing unless this run re-sealed the store, and clears that mark first, so it happens at
// most once. The lock is tried without waiting; when it is busy, the earlier pairs stay.
void QORAuthController::seeKeyStoreThrough() {
  if (!sealedByRun_) return;
  auto sealed = std::exchange(sealedByRun_, std::nullopt);
  // A run of another process between its wake-up and its handshake holds the lock and may need the
  // earlier pairs; a later wake-up that opens the current pair drops them anyway.
  auto lock = platform::Keychain::shared()->tryLockExclusive();
  if (!lock) {
    platform::systemLog(platform::LogLevel::info,
                        "The key store's earlier sealings stay: another authorization holds the key store");
    return;
  }
  platform::OSStatus status = platform::errSecSuccess;
  if (SensitiveDataManager::dropEarlierPairs(*sealed, &status) == SensitiveDataManager::Drop::notWritten) {
    platform::systemLog(platform::LogLevel::warning,
                        "The key store's earlier sealings stay: the keychain refused the write (" +
                            QORSecureStorage::statusText(status) + ")");
  }
}

void QORAuthController::runNextAction(const std::shared_ptr<QORBaseClientAction>& action) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Example: after the wake-up a successor exists, so a request stays in flight. The commit, added
  // after prepare, has none, so nothing is then in flight.
  if (action != prepareAuth_) {
    // The base starts the action after this one, if there is one.
    const Actions list = actions();
    const auto it = std::find(list.begin(), list.end(), action);
    requestInFlight_ = it != list.end() && std::next(it) != list.end();
    QORBaseClientActionController::runNextAction(action);
    return;
  }
  // Flutter mode needs object-shaped GUI data that holds the screen key.
  isFlutter_ = flutterGuiData_ && flutterGuiData_->is_object() && flutterGuiData_->contains(flutterScreenKey);
  // The pause begins before the delegate is told, so a decision made inside the callback passes
  // takeDecision.
  phase_ = Phase::paused;
  auto keep = self();
  if (auto delegate = authDelegate()) delegate->authControllerFinishedAuthPrepare(keep, QORStatusSuccess);
  // Covers an endWithoutDecision that came while the run was still under way; once paused, nothing
  // else will drop the secrets.
  if (phase_ == Phase::paused && endedWithoutDecision_) dropRunSecrets();
}

// Clears every key of the run and each action's secrets, and removes the PIN key from the GUI
// data, so no copy of them outlives the run.
void QORAuthController::dropRunSecrets() {
  keyPairDh_.reset();
  pubVTNDHKey_.reset();
  generatedSharedSecretDh_.reset();
  prvClient_.reset();
  pubSps_.reset();
  for (const auto& action : actions()) action->dropSecrets();
  if (flutterGuiData_ && flutterGuiData_->is_object()) flutterGuiData_->erase(kPinKeyMember);
}

// Cleans up before the base reports the failure. Clearing sealedByRun_ keeps a failed run from
// dropping the earlier sealings.
void QORAuthController::finishWithErrorStatus(QORStatus status) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  phase_ = Phase::finished;
  keyStoreLock_.reset();
  sealedByRun_.reset();
  motionArtifact_->stopTrackingMotions();
  wipeUserAnswers();
  dropRunSecrets();
  auto keep = self();
  QORBaseClientActionController::finishWithErrorStatus(status);
  settleIfOver();
}

bool QORAuthController::takeDecision() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Only one decision, and only while paused: a second call finds committing and is refused.
  if (phase_ != Phase::paused || endedWithoutDecision_) return false;
  phase_ = Phase::committing;
  return true;
}

void QORAuthController::commitAuth(platform::SecretBytes value) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // A PIN fallback always answers with the PIN type, whatever the chain type is.
  const int64_t type = isFallbackUsed_ ? QORUserAnswerTypeAuthResultPin : answerTypeForChain(chainType_);
  decide(type, std::move(value));
}

void QORAuthController::cancelAuth() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  decide(QORUserAnswerTypeAuthResultCancel, platform::SecretBytes::copyOf(QORUserAnswerCancel));
}

void QORAuthController::cancelAuth(const std::shared_ptr<DeclinedTransactionData>& data) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (data && data->didUserForgetPin()) {
    // A forgotten PIN is sent as its own answer type with the OK text as its value.
    decide(QORUserAnswerTypeAuthResultForgotPin, platform::SecretBytes::copyOf(QORUserAnswerOk));
  } else {
    decide(QORUserAnswerTypeAuthResultCancel, platform::SecretBytes::copyOf(QORUserAnswerCancel));
  }
}

void QORAuthController::endWithoutDecision() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  endedWithoutDecision_ = true;
  motionArtifact_->stopTrackingMotions();
  // Paused, nothing follows; a run still under way drops them when it reaches the pause.
  if (phase_ == Phase::paused) dropRunSecrets();
  settleIfOver();
}

// Records go in this order: the motion finding, but only when no motion was seen; then the
// device-integrity records; then the user's answer. The commit sends them in this order.
void QORAuthController::decide(int64_t type, platform::SecretBytes value) {
  if (!takeDecision()) {
    platform::systemLog(platform::LogLevel::warning, "A decision outside the pause after prepare is ignored");
    return;
  }
  auto keep = self();
  motionArtifact_->stopTrackingMotions();
  if (!motionArtifact_->hasDetectedMotion()) appendArtifact(motionArtifact_);
  for (auto& record : QORDeviceIntegrity::artifacts()) appendArtifact(std::move(record));
  addUserAnswerArtifactOfType(type, value);
  continueWithCommitAuthAction();
}

// sealable is false when the member is missing, not text or empty, and the key is then restored
// from empty text.
std::shared_ptr<QORSecretKey> QORAuthController::pinKey(bool& sealable) const {
  std::string text;
  if (flutterGuiData_ && flutterGuiData_->is_object()) {
    const platform::Json* member = platform::member(*flutterGuiData_, kPinKeyMember);
    if (member && member->is_string()) text = member->get<std::string>();
  }
  sealable = !text.empty();
  return QORCryptUtilsAsymmetric::restoreSecretKeyFromBase64String(text);
}

void QORAuthController::wipeUserAnswers() {
  for (const auto& record : artifacts_) {
    if (auto answer = std::dynamic_pointer_cast<QORUserAnswer>(record)) answer->wipeValue();
  }
}

void QORAuthController::addUserAnswerArtifactOfType(int64_t type, const platform::SecretBytes& value) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  std::shared_ptr<QORSecretKey> key;
  bool seal = true;
  // PIN, set-PIN and fallback answers use the PIN key, sealed only if that key's text is present.
  // Biometric answers are sent plain. Any other answer is sealed under the server key; if that key
  // is null, sealing fails and the answer has no value.
  if (type == QORUserAnswerTypeAuthResultPin || type == QORUserAnswerTypeAuthResultSetPin || isFallbackUsed_) {
    key = pinKey(seal);
  } else if (type == QORUserAnswerTypeAuthResultBiometric) {
    seal = false;
  } else {
    key = pubSps_;
  }
  appendArtifact(userAnswerFactory_->createUserAnswerOfType(type, value, key, seal));
}

// The commit nonce mixes the seed with no key bytes.
void QORAuthController::genrateCommitAuthNonce() { setNonce(QORCryptUtils::generateNonce(nonceSeed_, std::nullopt)); }

// The nonce is set before the commit starts. addAction puts the commit after prepare in the list,
// which runNextAction relies on.
void QORAuthController::continueWithCommitAuthAction() {
  genrateCommitAuthNonce();
  auto me = self();
  auto commit = QORCommitAuthAction::create();
  commit->setDataSource(me);
  commit->setDelegate(me);
  addAction(commit);
  requestInFlight_ = true;
  commit->start();
}

}  // namespace qor
