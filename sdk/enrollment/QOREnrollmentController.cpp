/*
 * Runs one enrollment as two client actions on the base controller. setupData creates fresh
 * identifiers and key pairs, which the actions read through this controller as their data source,
 * and saveActionResponse reacts to each answer. The prepare answer yields the nonce seed and the
 * server keys, which give the commit's nonce and the sealed key store. Before the commit,
 * runNextAction takes the keychain lock and stores a pending mark. The commit's token is written
 * together with the run's values in one transaction, made only while that mark is still this
 * run's.
 */
#include "qor/sdk/enrollment/QOREnrollmentController.h"

#include "qor/common/crypto/QORCryptUtils.h"
#include "qor/common/crypto/QORCryptUtilsAsymmetric.h"
#include "qor/common/keystore/SensitiveDataManager.h"
#include "qor/common/storage/QORCommonData.h"
#include "qor/common/storage/QORSecureStorage.h"
#include "qor/platform/SystemLog.h"
#include "qor/platform/UUID.h"
#include "qor/sdk/codeblocks/QorCodeBlockResponse.h"
#include "qor/sdk/enrollment/QORCommitEnrollmentResponse.h"
#include "qor/sdk/enrollment/QORPrepareEnrollmentResponse.h"
#include "qor/sdk/internal/KeyStoreTurn.h"

namespace qor::inline v2 {
namespace {

// An absent value adds nothing, so the nonce input only gets shorter; the text and key overloads
// behave the same way.
void append(platform::Bytes& data, const platform::OptBytes& bytes) {
  if (bytes) data.insert(data.end(), bytes->begin(), bytes->end());
}

void append(platform::Bytes& data, const std::optional<std::string>& text) {
  if (text) data.insert(data.end(), text->begin(), text->end());
}

// Public keys only: the nonce's input is plain.
void append(platform::Bytes& data, const std::shared_ptr<QORSecretKey>& key) {
  // An absent key, or one without data, contributes no bytes.
  if (!key || !key->hasData()) return;
  const auto bytes = *key->exposeSecret();
  data.insert(data.end(), bytes.begin(), bytes.end());
}

// A key the client can seal with. Bytes that merely decode from Base64 are not enough: a key store
// sealed under a broken storage key, or holding a broken answer key, could never serve an
// authorization, so the enrollment must fail instead.
bool isUsablePublicKey(const std::shared_ptr<QORSecretKey>& key) {
  // Encrypting an empty buffer is a trial: a key that decodes but cannot seal returns no value and
  // is rejected.
  return key && key->hasData() && QORCryptUtilsAsymmetric::encryptData(platform::Bytes{}, key).has_value();
}

}  // namespace

std::shared_ptr<QOREnrollmentController> QOREnrollmentController::create() {
  return std::shared_ptr<QOREnrollmentController>(new QOREnrollmentController());
}

QOREnrollmentController::QOREnrollmentController() = default;

void QOREnrollmentController::updateDeviceToken(const std::optional<std::string>& token) {
  const auto stored = QORCommonData::appPNS();
  // The stored token is compared before it is overwritten; only an identical token keeps the
  // enrollment.
  const bool same = stored && token && *stored == *token;
  // A failed reset is only logged; the new token is still stored below.
  if (isEnrolled() && !same && !QORSecureStorage::reset()) {
    platform::systemLog(platform::LogLevel::error,
                        "The enrollment could not be forgotten for the new push token: the keychain refused a delete");
  }
  if (!QORCommonData::setAppPNS(token)) {
    platform::systemLog(platform::LogLevel::error,
                        "The push token could not be stored: the keychain refused the write");
  }
}

bool QOREnrollmentController::isReadyForEnrollment() { return QORCommonData::appPNS().has_value(); }

bool QOREnrollmentController::isEnrolled() {
  // A pending re-enrollment: the server may hold the new enrollment, which the device never got.
  return QORCommonData::hasSkVTN() && !QORSecureStorage::dataForKey(kQORSecureStorageEnrollmentPending);
}

void QOREnrollmentController::reset() { QORSecureStorage::reset(); }

std::optional<std::string> QOREnrollmentController::enrollmentId() const {
  // Each run-scoped accessor asserts the controller's sequence, since these fields change while a
  // run is under way.
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return enrollmentId_;
}

std::optional<std::string> QOREnrollmentController::deviceId() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return deviceId_;
}

std::optional<std::string> QOREnrollmentController::externalId() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return externalId_;
}

std::shared_ptr<QORSecretKey> QOREnrollmentController::pubClient() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Null before setKeys, after dropRunSecrets, or when key generation failed; the body then lacks
  // pubClient.
  return keyPairClient_ ? keyPairClient_->publicKey() : nullptr;
}

std::shared_ptr<QORSecretKey> QOREnrollmentController::pubUtility() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return keyPairUtility_ ? keyPairUtility_->publicKey() : nullptr;
}

QOREnrollmentController::Records QOREnrollmentController::artifacts() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Returned by value, so the caller's list does not grow as later actions add records.
  return sessionArtifacts_;
}

std::optional<std::string> QOREnrollmentController::nonceSeed() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return nonceSeed_;
}

std::shared_ptr<QORKeyPair> QOREnrollmentController::keyPairClient() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return keyPairClient_;
}

std::shared_ptr<QORKeyPair> QOREnrollmentController::keyPairUtility() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return keyPairUtility_;
}

std::shared_ptr<QORPrepareEnrollmentAction> QOREnrollmentController::prepareEnrollment() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return prepareEnrollment_;
}

std::shared_ptr<QORCommitEnrollmentAction> QOREnrollmentController::commitEnrollment() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return commitEnrollment_;
}

// Readiness to start is the same push-token check; possibleErrorStatus supplies the status paired
// with it.
bool QOREnrollmentController::isReadyForStart() { return isReadyForEnrollment(); }

QORStatus QOREnrollmentController::possibleErrorStatus() { return QORStatusNoApnsToken; }

void QOREnrollmentController::setupData() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Clears what a previous run left, so records, seed and sealed store never carry over when the
  // controller is kept for another run.
  sessionArtifacts_.clear();
  nonceSeed_.reset();
  sealedKeyStore_.reset();
  QORBaseClientActionController::setupData();
  setIds();
  setKeys();
}

void QOREnrollmentController::setIds() {
  // Each run gets a new enrollment identifier. The stored device and external identifiers are
  // reused. The two flags record which identifiers this run made, so the switch stores only those.
  enrollmentId_ = platform::uuidString();
  deviceId_ = QORSecureStorage::stringForKey(kQORSecureStorageDeviceId);
  deviceIdIsNew_ = !deviceId_;
  if (deviceIdIsNew_) deviceId_ = platform::uuidString();
  externalId_ = QORCommonData::externalId();
  externalIdIsNew_ = !externalId_;
  if (externalIdIsNew_) externalId_ = platform::uuidString();
}

void QOREnrollmentController::setKeys() {
  // Without a pair the commit cannot be built, and the run fails before anything is stored.
  keyPairClient_ = QORCryptUtilsAsymmetric::generateKeyPair();
  keyPairUtility_ = QORCryptUtilsAsymmetric::generateKeyPair();
}

QOREnrollmentController::Actions QOREnrollmentController::createActions() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // The cast recovers the derived pointer from shared_from_this, so both actions can take this
  // controller as data source and delegate.
  auto self = std::dynamic_pointer_cast<QOREnrollmentController>(shared_from_this());
  auto prepare = QORPrepareEnrollmentAction::create();
  auto commit = QORCommitEnrollmentAction::create();
  for (const std::shared_ptr<QORBaseClientAction>& action : {std::static_pointer_cast<QORBaseClientAction>(prepare),
                                                             std::static_pointer_cast<QORBaseClientAction>(commit)}) {
    action->setDataSource(self);
    action->setDelegate(self);
  }
  // Kept so that saveActionResponse and runNextAction can tell the two actions apart by pointer
  // comparison.
  prepareEnrollment_ = prepare;
  commitEnrollment_ = commit;
  return {prepare, commit};
}

void QOREnrollmentController::clientActionFinishedWithStatus(const std::shared_ptr<QORBaseClientAction>& action,
                                                             QORStatus status) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Keeps this controller alive through the base call below, even if that call releases its other
  // owners.
  auto self = shared_from_this();
  if (action) {
    // Each finished action's records are appended in finishing order, across all actions of the
    // run.
    auto records = action->artifacts();
    sessionArtifacts_.insert(sessionArtifacts_.end(), records.begin(), records.end());
  }
  QORBaseClientActionController::clientActionFinishedWithStatus(action, status);
}

void QOREnrollmentController::saveActionResponse(const std::shared_ptr<QORBaseClientAction>& action) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Any answer that carries a code block sets the seed; an answer whose block is absent clears it.
  if (auto answer = std::dynamic_pointer_cast<QorCodeBlockResponse>(action->response())) {
    auto block = answer->getCodeBlock();
    nonceSeed_ = block ? block->seed() : std::nullopt;
  }
  if (action == prepareEnrollment()) {
    // Set on the controller so that the commit body, which reads the nonce through its data
    // source, carries the derived value.
    setNonce(QORCryptUtils::generateNonce(nonceSeed(), createNonceData()));
    auto answer = std::dynamic_pointer_cast<QORPrepareEnrollmentResponse>(action->response());
    // A missing code block or a failed sealing ends the run before the commit is sent.
    if (!saveSensitiveData(answer ? answer->codeBlock() : nullptr)) finishWithErrorStatus(QORStatusUndefined);
  } else if (action == commitEnrollment()) {
    auto answer = std::dynamic_pointer_cast<QORCommitEnrollmentResponse>(action->response());
    const platform::OptSecretBytes none;
    // none is a local empty value, so the reference still has something valid to test when the
    // cast fails.
    const auto& token = answer ? answer->skVTN() : none;
    // A success without a token would leave a device that cannot authorize.
    if (!token || token->empty()) {
      finishWithErrorStatus(QORStatusUndefined);
      return;
    }
    // A refused switch leaves the stored enrollment and the pending mark as they were, so
    // isEnrolled stays false until another run.
    if (platform::OSStatus status = switchToThisEnrollment(*token); status != platform::errSecSuccess) {
      platform::systemLog(platform::LogLevel::error,
                          "The new enrollment could not be stored: the keychain refused the write (" +
                              QORSecureStorage::statusText(status) + "); the device needs a new enrollment; status 44");
      finishWithErrorStatus(QORStatusInternalCommonError);
    }
  }
}

platform::OSStatus QOREnrollmentController::switchToThisEnrollment(const platform::SecretBytes& token) const {
  auto utility = keyPairUtility();
  const auto& utilityPrivate = utility ? utility->privateKey() : nullptr;
  // Never a token without what an authorization and decryptData need.
  if (!sealedKeyStore_ || !utilityPrivate || !utilityPrivate->hasData()) return platform::errSecParam;
  // The keychain takes plain bytes; the copies of the key and the token are wiped once written.
  auto utilityKey = platform::Bytes(utilityPrivate->exposeSecret()->begin(), utilityPrivate->exposeSecret()->end());
  // Added one by one: an initializer list would copy the key and leave its copy unwiped.
  QORSecureStorage::Items items;
  // The enrollment identifier and the utility private key are always written. The device and
  // external identifiers are written only when this run created them.
  items.emplace_back(kQORSecureStorageEnrollmentId, QORSecureStorage::dataFromString(enrollmentId_));
  items.emplace_back(kQORSecureStorageRsaUtilityPrivate, std::move(utilityKey));
  if (deviceIdIsNew_) items.emplace_back(kQORSecureStorageDeviceId, QORSecureStorage::dataFromString(deviceId_));
  if (externalIdIsNew_) items.emplace_back(kQORSecureStorageExternalId, QORSecureStorage::dataFromString(externalId_));
  // A new store: the earlier pairs of the previous enrollment go with it.
  auto store = SensitiveDataManager::itemsOf({*sealedKeyStore_, {}});
  // The sealed store's items join the same write, so the whole key store is replaced in that
  // transaction.
  items.insert(items.end(), store.begin(), store.end());
  // The token last: its presence is what "enrolled" means, and it comes in the same transaction.
  items.emplace_back(kQORSecureStorageSkVTN, platform::Bytes(token.exposeSecret().begin(), token.exposeSecret().end()));
  // The nullopt value is how the pending mark is deleted within this write.
  items.emplace_back(kQORSecureStorageEnrollmentPending, std::nullopt);
  // Another enrollment that began since (its own mark) is the one the server took last.
  const platform::OSStatus status = QORSecureStorage::writeDataItemsIfUnchanged(
      {{kQORSecureStorageEnrollmentPending, QORSecureStorage::dataFromString(enrollmentId_)}}, items);
  // Every copy holding bytes is wiped, whether or not the write succeeded.
  for (auto& [key, value] : items) {
    if (value) platform::secureWipe(*value);
  }
  return status;
}

bool QOREnrollmentController::saveSensitiveData(const std::shared_ptr<EnrollmentActionCodeBlock>& codeBlock) {
  // Without a code block the prepare answer gives nothing to seal with.
  if (!codeBlock) return false;
  auto client = keyPairClient();
  auto pubSps = QORCryptUtilsAsymmetric::restoreSecretKeyFromBase64String(codeBlock->pubSPS());
  auto pubStorage = QORCryptUtilsAsymmetric::restoreSecretKeyFromBase64String(codeBlock->pubStorageInitial());
  // Both server keys must pass the trial encryption, and the client pair must exist, before
  // anything is sealed.
  if (!client || !isUsablePublicKey(pubSps) || !isUsablePublicKey(pubStorage)) return false;
  // The key store holds the client private key and the server answer key, with no third value at
  // enrollment.
  auto data = SensitiveData::create(client->privateKey(), pubSps, std::nullopt);
  sealedKeyStore_ = SensitiveDataManager::sealSensitiveData(data, pubStorage);
  // The sealed pair is only kept in memory here; switchToThisEnrollment is what writes it.
  return sealedKeyStore_.has_value();
}

void QOREnrollmentController::runNextAction(const std::shared_ptr<QORBaseClientAction>& action) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Only the step after prepare waits for the lock; every other action goes straight to the base.
  if (action != prepareEnrollment_) return QORBaseClientActionController::runNextAction(action);
  // The condition holds only while the run is started and still on the same prepare action. The
  // weak pointer lets the wait end without keeping the controller alive.
  internal::takeKeyStoreLock(
      weak_from_this(), [this, action] { return started() && action == prepareEnrollment_; },
      [this, action](std::unique_ptr<platform::KeychainLock> lock, QORStatus failure) {
        // Without a lock, the run ends with the status the wait reported.
        if (!lock) return finishWithErrorStatus(failure);
        // Held from here until finishWithErrorStatus releases it.
        keyStoreLock_ = std::move(lock);
        // Stored before the commit goes: from its arrival on, the server may hold either enrollment.
        const platform::OSStatus marked = QORSecureStorage::writeDataItems(
            {{kQORSecureStorageEnrollmentPending, QORSecureStorage::dataFromString(enrollmentId_)}});
        if (marked != platform::errSecSuccess) {
          platform::systemLog(platform::LogLevel::error,
                              "The enrollment's commit was not sent: the keychain refused the write (" +
                                  QORSecureStorage::statusText(marked) + "); status 44");
          return finishWithErrorStatus(QORStatusInternalCommonError);
        }
        // Only now, with the lock held and the mark stored, does the base send the commit.
        QORBaseClientActionController::runNextAction(action);
      });
}

void QOREnrollmentController::finishWithErrorStatus(QORStatus status) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // The lock and the run's secrets go before the base call, so the completion runs without them.
  keyStoreLock_.reset();
  dropRunSecrets();
  // Waiters are swapped out before the completion and then posted, each to a later main-queue
  // turn, so they run after it.
  auto waiting = std::exchange(whenFinished_, {});
  QORBaseClientActionController::finishWithErrorStatus(status);
  for (auto& then : waiting) platform::MainQueue::shared()->post(std::move(then));
}

void QOREnrollmentController::whenFinished(platform::Task then) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // During a run the task waits for the run's end; otherwise it is still posted and never run
  // inline.
  if (started()) {
    whenFinished_.push_back(std::move(then));
  } else {
    platform::MainQueue::shared()->post(std::move(then));
  }
}

void QOREnrollmentController::dropRunSecrets() {
  // The host may keep the controller after the completion: what the run made or read goes now.
  keyPairClient_.reset();
  keyPairUtility_.reset();
  // Each action drops its own keys as well.
  for (const auto& action : actions()) action->dropSecrets();
}

platform::Bytes QOREnrollmentController::createNonceData() const {
  platform::Bytes data;
  // The order of these appends is part of the derived nonce: moving one changes every nonce made
  // from it.
  append(data, QORCryptUtilsAsymmetric::restoreSecretKeyFromBase64String(QORCommonData::pubVtnBase64()));
  append(data, pubUtility());
  append(data, deviceId_);
  append(data, QORCommonData::appPNS());
  append(data, externalId_);
  append(data, pubClient());
  for (const auto& record : artifacts()) {
    // Null records are skipped; each remaining record's hash bytes follow in list order.
    if (record) append(data, platform::OptBytes(record->getHashCodeData()));
  }
  return data;
}

}  // namespace qor
