/*
 * Bridges one authorization controller to the cross-platform UI module, acting as the controller's
 * delegate and as the module's native handler. The controller's prepare answer is copied into GUI
 * fields and the module's view is attached; when the module reports its screen ready, those fields
 * are rebuilt into a JSON transaction request; the module's approve or decline becomes a commit or
 * cancel on the controller; the controller's final status closes the screen, reports to the
 * completion and terminates. The flags isDecisionSent_ and isTerminated_ gate every entry point,
 * and terminate releases the self-reference that keeps the bridge alive.
 */
#include "qor/sdk/bridge/KivCommunicator.h"

#include <utility>

#include "qor/KivAbstractCore/AuthData.h"
#include "qor/KivAbstractCore/KivData.h"
#include "qor/KivAbstractCore/TransactionRequest.h"
#include "qor/common/request/DictionaryQOR.h"
#include "qor/platform/AppInfo.h"
#include "qor/platform/OSVersion.h"
#include "qor/platform/Queue.h"
#include "qor/platform/SystemLog.h"
#include "qor/platform/devices/LAContext.h"
#include "qor/platform/ui/Application.h"
#include "qor/platform/ui/Window.h"
#include "qor/sdk/QORConstants.h"
#include "qor/sdk/artifacts/QOROverlayAlertWindowArtifact.h"
#include "qor/sdk/artifacts/QOROverlayWindowArtifact.h"
#include "qor/sdk/presentation/UIWindowTopViewController.h"
#include "qor/sdk/presentation/internal/PresentationSupport.h"
#include "qor/ui/biometric/QORBiometricAuthViewController.h"

namespace qor::inline v2 {
namespace {

using platform::Json;

constexpr auto kBiometricPolicy = platform::LAPolicy::deviceOwnerAuthenticationWithBiometrics;

bool isBiometryAvailable() { return QORBiometricAuthViewController::isBiometryAvailable(); }

// "FACE3DMAP", "FINGERPRINT", or "" before system version 11 and when the context cannot evaluate
// biometrics.
std::string biometricTypeText(const std::shared_ptr<platform::LAContext>& context) {
  // Both conditions come first so that an older system or a context that cannot evaluate the
  // policy reports an empty type; for example, Face ID on version 11 yields kFaceType.
  if (!platform::isOperatingSystemAtLeast({11, 0, 0}) || !context->canEvaluatePolicy(kBiometricPolicy)) return "";
  switch (context->biometryType()) {
    case platform::LABiometryType::faceID:
      return KivCommunicator::kFaceType;
    case platform::LABiometryType::touchID:
      return KivCommunicator::kFingerprintType;
    default:
      return "";
  }
}

// An absent chain compares unequal to every constant, so it falls through to QORAuthTypeSetPin, as
// does any unknown chain text.
int32_t authTypeForChain(const std::optional<std::string>& chain) {
  if (chain == QORAuthControllerOkChainType) return QORAuthTypeOk;
  if (chain == QORAuthControllerPinChainType) return QORAuthTypePin;
  if (chain == QORAuthControllerBiometricChainType) return QORAuthTypeBio;
  return QORAuthTypeSetPin;
}

// Matches through dynamic_pointer_cast, so a record of a derived type also counts; this is what
// keeps window records from being appended twice.
template <class Record>
bool holdsRecord(const QORAuthController::Records& records) {
  for (const auto& record : records) {
    if (std::dynamic_pointer_cast<Record>(record)) return true;
  }
  return false;
}

std::string promptReason() {
  auto reason = platform::AppInfo::value(faceIdUsageDescriptionKey).value_or(std::string());
  // The platform refuses a prompt without a reason, which would leave the approval without an end.
  if (reason.empty()) reason = internal::defaultBiometricAlertReasonText().value_or(platform::AttributedString()).string();
  return reason;
}

}  // namespace

std::shared_ptr<KivCommunicator> KivCommunicator::create(std::optional<int64_t> sessionId,
                                                         std::shared_ptr<KivApi> kivApiImpl, Completion completion) {
  return make(sessionId, QORAuthController::create(sessionId), std::move(kivApiImpl), std::move(completion));
}

std::shared_ptr<KivCommunicator> KivCommunicator::create(std::optional<int64_t> sessionId,
                                                         std::shared_ptr<QORAuthController> authController,
                                                         std::shared_ptr<KivApi> kivApiImpl, Completion completion) {
  return make(sessionId, std::move(authController), std::move(kivApiImpl), std::move(completion));
}

std::shared_ptr<KivCommunicator> KivCommunicator::make(std::optional<int64_t> sessionId,
                                                       std::shared_ptr<QORAuthController> authController,
                                                       std::shared_ptr<KivApi> kivApiImpl, Completion completion) {
  // The constructor is private and shared_from_this cannot be used inside it, so the
  // self-reference and the delegate link are set only after the shared_ptr exists.
  auto bridge = std::shared_ptr<KivCommunicator>(
      new KivCommunicator(sessionId, std::move(authController), std::move(kivApiImpl), std::move(completion)));
  bridge->strongSelf_ = bridge;
  // The controller is handed a weak pointer, so the bridge's lifetime rests on strongSelf_ alone
  // and not on a controller-to-bridge cycle.
  if (bridge->authController_) bridge->authController_->setDelegate(std::weak_ptr<KivCommunicator>(bridge));
  return bridge;
}

KivCommunicator::KivCommunicator(std::optional<int64_t> sessionId, std::shared_ptr<QORAuthController> authController,
                                 std::shared_ptr<KivApi> kivApiImpl, Completion completion)
    : authController_(std::move(authController)),
      kiv_(std::move(kivApiImpl)),
      sessionId_(sessionId),
      completion_(std::move(completion)) {}

KivCommunicator::~KivCommunicator() = default;

const std::shared_ptr<QORAuthController>& KivCommunicator::authController() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return authController_;
}

const std::shared_ptr<KivApi>& KivCommunicator::kiv() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return kiv_;
}

std::optional<int64_t> KivCommunicator::sessionId() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return sessionId_;
}

int32_t KivCommunicator::authType() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return authType_;
}

int32_t KivCommunicator::pinCodeLenght() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return pinCodeLenght_;
}

std::optional<int64_t> KivCommunicator::authFallbackScreenType() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return authFallbackScreenType_;
}

bool KivCommunicator::isApproveWasRequested() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return isApproveWasRequested_;
}

bool KivCommunicator::isTransactionDeclined() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return isTransactionDeclined_;
}

bool KivCommunicator::isTerminated() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return isTerminated_;
}

bool KivCommunicator::isDecisionSent() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return isDecisionSent_;
}

void KivCommunicator::start() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (isTerminated_) return;
  // Running the completion or terminate can drop the last owning reference; the local copy keeps
  // the object alive until start returns.
  auto keep = shared_from_this();
  if (!kiv_) {
    // Nothing could show the transaction: the run would wait for a screen that never comes.
    if (auto completion = std::exchange(completion_, {})) completion(true, QORStatusInternalCommonError);
    terminate();
    return;
  }
  if (auto controller = authController_) controller->start();
}

void KivCommunicator::terminate() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (isTerminated_) return;
  isTerminated_ = true;
  // Cleared before the controller is touched, so nothing that follows during teardown can report
  // to the caller.
  completion_ = {};
  if (auto controller = std::exchange(authController_, nullptr)) {
    // A shared controller may have its delegate set back to its owner; only a link that still
    // points at this bridge is cleared.
    if (controller->delegate().lock().get() == static_cast<QORBaseClientActionControllerDelegate*>(this)) {
      controller->setDelegate({});
    }
    // Once the bridge lets go, no approval or decline can reach a paused controller, so it is
    // ended here rather than left waiting.
    if (controller->isPaused()) controller->endWithoutDecision();
  }
  kiv_.reset();
  // Moving the self-reference into a local keeps the object alive until the function returns,
  // rather than letting it be destroyed inside its own member function.
  const auto self = std::exchange(strongSelf_, nullptr);
}

void KivCommunicator::hideAttachedScreen() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // closeFlutterScreen clears isScreenAttached_, so a second call does nothing.
  if (isScreenAttached_) closeFlutterScreen();
}

void KivCommunicator::supersede() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (isTerminated_) return;
  // A commit already under way is left to finish, and its status reaches the completion through
  // clientActionControllerFinishedWithStatus.
  if (isDecisionSent_ && authController_ && authController_->isCommitting()) return;
  auto keep = shared_from_this();
  hideAttachedScreen();
  if (auto controller = authController_) controller->abandon();
  if (auto completion = std::exchange(completion_, {})) {
    // The cancelled flag is captured now, before terminate, and the call is posted so the caller
    // never runs the completion inside supersede.
    platform::MainQueue::shared()->post([completion, cancelled = !isApproveWasRequested_] {
      completion(cancelled, QORStatusInternalCommonError);
    });
  }
  terminate();
}

void KivCommunicator::authControllerFinishedAuthPrepare(const std::shared_ptr<QORBaseClientActionController>&,
                                                        int32_t) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (isTerminated_ || !authController_) return;
  auto keep = shared_from_this();
  const auto& controller = *authController_;
  const auto& body = controller.flutterGuiData();
  // Absent or non-object GUI data becomes an empty object, so the description later built from it
  // still holds its members.
  flutterGuiData_ = body && body->is_object() ? *body : Json::object();
  const auto& gui = controller.guiData();
  const Json guiData = gui && gui->is_object() ? *gui : Json::object();
  guiText_ = platform::stringMember(guiData, guiDataResponseTextKey).value_or(std::string());
  guiHeader_ = platform::stringMember(guiData, guiDataResponseHeaderKey).value_or(std::string());
  // The chain type decides which screen the module builds; a missing chain makes this
  // QORAuthTypeSetPin.
  authType_ = authTypeForChain(controller.chainType());
  pinCodeLenght_ = controller.pinCodeLength();
  if (auto module = kiv_) {
    isScreenAttached_ = true;
    // isScreenAttached_ is set before the attach call, so a hide that arrives during it is not
    // skipped.
    module->attachViewWithKivData(KivData::create(keep, topViewController()));
  }
}

Json KivCommunicator::screenDictionary() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // The screen member holds JSON text whose own members are JSON text too; each of the four keys
  // is kept only when its text parses to an object, so with only main and fallback valid the
  // result has two members.
  Json screens = Json::object();
  const auto text = platform::stringMember(flutterGuiData_, flutterScreenKey);
  const auto parsed = text ? platform::JSONObjectWithString(*text) : std::nullopt;
  // Missing, unparsable or non-object screen text yields an empty dictionary, which also makes
  // shouldUseFallbackScreen false.
  if (!parsed || !parsed->is_object()) return screens;
  for (const char* key : {flutterScreenMainKey, flutterScreenDetailsKey, flutterScreenFallbackKey,
                          flutterScreenProgressKey}) {
    const auto screenText = platform::stringMember(*parsed, key);
    auto screen = screenText ? platform::JSONObjectWithString(*screenText) : std::nullopt;
    if (screen && screen->is_object()) screens[key] = std::move(*screen);
  }
  return screens;
}

Json KivCommunicator::transactionDescription() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // The members are rebuilt from the stored fields on every call, so a later change to authType_
  // or the fallback data shows up in the next request.
  const Json* gui = platform::member(flutterGuiData_, flutterScreenTransactionDataKey);
  return Json{{guiDataResponseHeaderKey, guiHeader_},
              {guiDataResponseTextKey, guiText_},
              {flutterScreenPinKey, pinCodeLenght_},
              {flutterScreenKey, screenDictionary()},
              // A prepare answer without GUI data still gets its screens built.
              {flutterScreenTransactionDataKey, gui && gui->is_object() ? *gui : Json::object()}};
}

bool KivCommunicator::shouldUseFallbackScreen() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // For example, a biometric transaction on a device with biometrics, where the user has not
  // picked the PIN, returns false even when a fallback screen exists.
  return (!isBiometryAvailable() || isFallbackNeed_) && authType_ == QORAuthTypeBio &&
         screenDictionary().contains(flutterScreenFallbackKey);
}

void KivCommunicator::onScreenReady() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (isTerminated_ || !kiv_) return;
  auto keep = shared_from_this();
  const Json screens = screenDictionary();
  if (const Json* fallback = platform::member(screens, flutterScreenFallbackKey)) {
    // Kept from the last call when the fallback screen is absent; a fallback without a readable
    // type leaves the optional empty.
    authFallbackScreenType_ = integerValueForKey(*fallback, authContentTypeKey);
  }
  const Json description = transactionDescription();
  // If the library serialization fails, dump with the replace handler stands in invalid UTF-8
  // rather than throwing.
  const std::string text = platform::stringWithJSONObject(description)
                               .value_or(description.dump(-1, ' ', false, Json::error_handler_t::replace));
  const bool useFallbackScreen = shouldUseFallbackScreen();
  // The fallback screen uses its own type only when one was read; otherwise the type falls back to
  // authType_.
  const int64_t type = useFallbackScreen && authFallbackScreenType_ ? *authFallbackScreenType_ : authType_;
  // What the transaction is for stays out of the log: only which screen the module is asked for.
  platform::systemLog(platform::LogLevel::info, "The cross-platform module builds the screen of type " +
                                                    std::to_string(type) + (useFallbackScreen ? " (fallback)" : ""));
  kiv_->buildUIWithParcel(TransactionRequest::create(type, AuthData::create(text, useFallbackScreen)));
}

void KivCommunicator::approveTransactionWithData(platform::SecretBytes data) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Rejects a second tap while a biometric prompt is open, and any approval once a commit or
  // decline has gone out.
  if (!isOpenForDecision() || isApprovalInProgress_ || !kiv_) {
    platform::systemLog(platform::LogLevel::warning,
                        "An approval while another is handled or after the decision is ignored");
    return;
  }
  auto keep = shared_from_this();
  isApprovalInProgress_ = true;
  const bool fallbackScreen = shouldUseFallbackScreen();
  // Non-biometric types, and a biometric type shown on its fallback screen, commit the module's
  // value at once; the biometric path leaves data unused and it is released when the method
  // returns.
  if (authType_ != QORAuthTypeBio || fallbackScreen) {
    kiv_->showProgressScreen();
    // The fallback screen takes the PIN in place of biometrics: the answer is a PIN answer.
    if (fallbackScreen) authController_->setIsFallbackUsed(true);
    addArtifacts(std::move(data));
  } else {
    checkUserBiometry();
  }
  // A commit can end the run and terminate the bridge before this line, which resets kiv_, hence
  // the check.
  if (kiv_) kiv_->hideProgressScreen();
  // A decline that the check itself caused keeps the run declined.
  if (!isTransactionDeclined_) isApproveWasRequested_ = true;
}

void KivCommunicator::checkUserBiometry() {
  // Runs synchronously: with isBiometryProhibit_ set, biometryOutcome declines the transaction.
  if (!isBiometryAvailable()) {
    // Without biometrics and without a fallback screen nothing else could end the approval.
    isApprovalInProgress_ = false;
    isBiometryProhibit_ = true;
    biometryOutcome(false, "");
    return;
  }
  auto context = platform::LAContext::create();
  context->setLocalizedFallbackTitle(kFallbackButtonTitle);
  // The prompt reply holds the bridge weakly, so a terminated bridge is not kept alive by a prompt
  // still on screen.
  std::weak_ptr<KivCommunicator> weak = shared_from_this();
  context->evaluatePolicy(kBiometricPolicy, promptReason(),
                          [weak, context](bool success, const std::optional<platform::Error>& error) {
                            // These values are read on the reply's thread, and only plain copies
                            // cross to the main queue.
                            const bool fallback = error && error->code == platform::LAErrorUserFallback;
                            const bool available = isBiometryAvailable();
                            const std::string type = success ? biometricTypeText(context) : std::string();
                            platform::MainQueue::shared()->post([weak, fallback, success, available, type] {
                              auto bridge = weak.lock();
                              // A bridge already released, terminated or decided ignores the
                              // prompt's reply.
                              if (!bridge || !bridge->isOpenForDecision()) return;
                              if (fallback) {
                                bridge->authController_->setIsFallbackUsed(true);
                                bridge->isFallbackNeed_ = true;
                                // onScreenReady runs while authType_ is still QORAuthTypeBio and
                                // isFallbackNeed_ is already set, so the module is asked for the
                                // fallback screen; biometryOutcome then switches authType_ to
                                // QORAuthTypePin, so the next approval commits its PIN value
                                // directly.
                                bridge->onScreenReady();
                                bridge->biometryOutcome(false, "");
                                return;
                              }
                              bridge->isApprovalInProgress_ = false;
                              // A failed match with biometrics still available leaves both flags
                              // false, so biometryOutcome only returns and the user may approve
                              // again.
                              bridge->isBiometryProhibit_ = !available;
                              bridge->biometryOutcome(success, type);
                            });
                          });
}

void KivCommunicator::biometryOutcome(bool success, const std::string& type) {
  if (!isOpenForDecision()) return;
  if (!success) {
    if (isBiometryProhibit_) {
      declineTransaction();
    } else if (isFallbackNeed_) {
      isApprovalInProgress_ = false;
      authType_ = QORAuthTypePin;
    }
    return;
  }
  if (kiv_) kiv_->showProgressScreen();
  // The sealed value is the biometry type text, for example kFingerprintType for Touch ID, or
  // empty on systems before version 11.
  addArtifacts(platform::SecretBytes::copyOf(type));
}

void KivCommunicator::addArtifacts(platform::SecretBytes value) {
  // The window records are appended before the commit, so they are sent with it.
  addWindowArtifactsIfNeeded();
  isDecisionSent_ = true;
  // Set before the commit, which may end the run before it returns.
  isApproveWasRequested_ = true;
  authController_->commitAuth(std::move(value));
}

void KivCommunicator::addWindowArtifactsIfNeeded() {
  if (!authController_) return;
  const auto records = authController_->artifacts();
  // Called again from detectOverlay, so each record type is appended at most once per run.
  if (isAlertControllerActive() && !holdsRecord<QOROverlayAlertWindowArtifact>(records)) {
    authController_->appendArtifact(QOROverlayAlertWindowArtifact::create());
  }
  auto top = topViewController();
  // An overlay record is added whenever the module's view is not on top, including when there is
  // no top view controller.
  if ((!top || top->className() != flutterViewControllerTitle) && !holdsRecord<QOROverlayWindowArtifact>(records)) {
    authController_->appendArtifact(QOROverlayWindowArtifact::create());
  }
}

void KivCommunicator::decline(const std::function<void(QORAuthController&)>& decline) {
  if (!isOpenForDecision()) {
    platform::systemLog(platform::LogLevel::warning, "A decline after the decision is ignored");
    return;
  }
  auto keep = shared_from_this();
  // Flags are set before the controller is told, since the cancel may end the run synchronously;
  // clearing isApproveWasRequested_ makes the completion report cancelled.
  isDecisionSent_ = true;
  isApproveWasRequested_ = false;
  isTransactionDeclined_ = true;
  decline(*authController_);
}

void KivCommunicator::declineTransaction() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  decline([](QORAuthController& controller) { controller.cancelAuth(); });
}

void KivCommunicator::declineTransactionWithData(std::shared_ptr<DeclinedTransactionData> data) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  decline([data = std::move(data)](QORAuthController& controller) { controller.cancelAuth(data); });
}

void KivCommunicator::onBackButtonPressed() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  declineTransaction();
}

void KivCommunicator::detectOverlay() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (isTerminated_) return;
  addWindowArtifactsIfNeeded();
}

void KivCommunicator::waterMarkScreenWithBitmap(const Json&) {}

void KivCommunicator::invalidMethodCallWithMethodName(const std::string&) {}

void KivCommunicator::clientActionControllerFinishedWithStatus(const std::shared_ptr<QORBaseClientActionController>&,
                                                               QORStatus status) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (isTerminated_) return;
  auto keep = shared_from_this();
  closeFlutterScreen();
  // The cancelled flag is the inverse of whether an approval reached the commit, so a declined or
  // never-approved run reports cancelled with the controller's status.
  if (auto completion = std::exchange(completion_, {})) completion(!isApproveWasRequested_, status);
  terminate();
}

void KivCommunicator::closeFlutterScreen() {
  isScreenAttached_ = false;
  if (auto module = kiv_) module->hideUI();
  auto top = topViewController();
  // The dismissal is skipped unless the module's view controller is on top, so another screen the
  // host shows is not dismissed.
  if (!top || top->className() != flutterViewControllerTitle) return;
  auto window = platform::Application::shared().keyWindow();
  if (auto root = window ? window->rootViewController() : nullptr) root->dismissViewControllerAnimated(true);
}

}  // namespace qor
