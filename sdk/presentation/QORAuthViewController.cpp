/*
 * Hosts one authorization run and turns its events into a single outcome. The host is built from a
 * scene, holds itself through strongSelf_, and moves through state_: viewDidAppear and
 * authControllerFinishedAuthPrepare may arrive in either order, and whichever comes second shows
 * the screen. The screens' reports lead to finishAuthAsCancelled or finishWithoutDecision. Each
 * first sets a finishing state, so every later report sees isDismised and is dropped. The decision
 * or the completion runs only after the dismissal, and then a delayed step releases the host.
 * Screen data and the completion's summary are both parsed from the controller's GUI JSON, with
 * texts from the resource provider.
 */
#include "qor/sdk/presentation/QORAuthViewController.h"

#include <charconv>
#include <utility>

#include "qor/common/request/DictionaryQOR.h"
#include "qor/common/theme/QORThemeKeys.h"
#include "qor/platform/Queue.h"
#include "qor/platform/SystemLog.h"
#include "qor/platform/ui/Application.h"
#include "qor/platform/ui/Window.h"
#include "qor/sdk/QORConstants.h"
#include "qor/sdk/artifacts/QOROverlayAlertWindowArtifact.h"
#include "qor/sdk/artifacts/QOROverlayWindowArtifact.h"
#include "qor/sdk/presentation/QORPresentationClasses.h"
#include "qor/sdk/presentation/UIWindowTopViewController.h"
#include "qor/sdk/presentation/internal/PresentationSupport.h"
#include "qor/sdk/resources/DefaultResourceProvider.h"
#include "qor/ui/biometric/QORBiometricAuthViewController.h"
#include "qor/ui/confirm/QORCommitAuthViewController.h"
#include "qor/ui/pin/QORPinViewController.h"
#include "qor/ui/resources/QORNativeScreens.h"

namespace qor::inline v2 {
namespace {

using platform::Json;

// The copy is the GUI data only when it is an object. A null controller, missing data or a
// non-object such as an array yields an empty object, so every lookup below works on an object.
Json guiDataOf(const std::shared_ptr<QORAuthController>& controller) {
  if (controller && controller->guiData() && controller->guiData()->is_object()) return *controller->guiData();
  return Json::object();
}

// A number's value, or the leading decimal number of a text (0 when it has none), as the platform
// reads a double out of either.
double doubleValue(const Json* value) {
  if (!value) return 0;
  if (value->is_number()) return value->get<double>();
  // Booleans read as 1 or 0.
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  if (!value->is_string()) return 0;
  const auto& text = value->get_ref<const std::string&>();
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin != end && (*begin == ' ' || *begin == '\t' || *begin == '\n')) ++begin;
  // from_chars accepts neither leading whitespace (skipped above) nor a plus sign, so one '+' is
  // stepped over. For example, "  +12.5 EUR" reads 12.5, because from_chars stops at the space.
  if (begin != end && *begin == '+') ++begin;
  double result = 0;
  // Text with no leading number, such as "abc" or "", fails the parse and gives 0. An out-of-range
  // value such as "1e999" fails with result_out_of_range and also gives 0.
  if (std::from_chars(begin, end, result).ec != std::errc()) return 0;
  return result;
}

// The text is unstyled; when stringMember finds nothing, the text is empty.
platform::AttributedString plainText(const Json& gui, const char* key) {
  return platform::AttributedString(platform::stringMember(gui, key).value_or(std::string()));
}

}  // namespace

std::shared_ptr<QORAuthViewController> QORAuthViewController::controllerWithTheme(
    std::shared_ptr<QORTheme> theme, std::optional<int64_t> sessionId, std::shared_ptr<QORAuthController> authController,
    std::shared_ptr<ResourceProvider> resourceProvider, std::shared_ptr<platform::ViewController> loaderViewController,
    Completion completion) {
  // The classes are registered before the scene is built, so that class names in the layout, such
  // as QORAuthButton, can be resolved.
  registerQORPresentationClasses();
  // A scene whose root is not this class fails the cast and is treated like a scene that could not
  // be made.
  auto host = std::dynamic_pointer_cast<QORAuthViewController>(instantiateNativeScreen(kQORAuthStoryboardName, kClassName));
  if (!host) {
    platform::systemLog("The authorization host could not be made from its scene");
    return nullptr;
  }
  host->sessionId_ = sessionId;
  host->authController_ = std::move(authController);
  host->completion_ = std::move(completion);
  host->theme_ = std::move(theme);
  host->loaderViewController_ = std::move(loaderViewController);
  // From here the host owns itself until freeSelfWithDelay or abandon resets strongSelf_, so it
  // outlives the caller's reference.
  host->strongSelf_ = host;
  host->resourceProvider_ = resourceProvider ? std::move(resourceProvider) : DefaultResourceProvider::create();
  return host;
}

std::string QORAuthViewController::className() const { return kClassName; }

std::shared_ptr<platform::ActivityIndicatorView> QORAuthViewController::activityIndicator() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return activityIndicator_.lock();
}

const std::shared_ptr<QORAuthController>& QORAuthViewController::authController() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return authController_;
}

std::optional<int64_t> QORAuthViewController::sessionId() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return sessionId_;
}

const std::shared_ptr<QORTheme>& QORAuthViewController::theme() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return theme_;
}

const std::shared_ptr<ResourceProvider>& QORAuthViewController::resourceProvider() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return resourceProvider_;
}

const std::shared_ptr<platform::ViewController>& QORAuthViewController::loaderViewController() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return loaderViewController_;
}

bool QORAuthViewController::isCancelled() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // declining already counts as cancelled, so a completion that runs during the dismissal reports
  // the decline; expired counts as cancelled too, but ended does not.
  return state_ == State::declining || state_ == State::declined || state_ == State::expired;
}

bool QORAuthViewController::hasTimeoutError() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return state_ == State::expired;
}

bool QORAuthViewController::isPresentingLoaderNeed() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Once the loader has a presenting controller it has been shown, so a second viewDidAppear does
  // not present it again.
  return loaderViewController_ && !isDismised() && !loaderViewController_->presentingViewController();
}

bool QORAuthViewController::isDismised() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // This relies on the enum order: approving, declining, approved, declined, expired and ended all
  // compare at or above approving.
  return state_ >= State::approving;
}

bool QORAuthViewController::isKeepingItselfAlive() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return strongSelf_ != nullptr;
}

bool QORAuthViewController::isDecisionPending() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return state_ == State::approving || state_ == State::declining;
}

std::shared_ptr<QORAuthViewController> QORAuthViewController::self() {
  // shared_from_this returns the base type, hence the cast. It requires the host to be owned by a
  // shared_ptr already, as controllerWithTheme makes it.
  return std::static_pointer_cast<QORAuthViewController>(shared_from_this());
}

void QORAuthViewController::viewDidLoad() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  platform::ViewController::viewDidLoad();
  auto screen = view();
  if (theme_) {
    // A theme without a background colour leaves the background unset, and the key window's tint
    // fills it in below.
    if (auto color = theme_->getColorForKey(QORThemeScreenBackgroundColorKey)) screen->setBackgroundColor(*color);
    if (auto indicator = activityIndicator()) indicator->setColor(theme_->getColorForKey(QORThemeActivityIndicatorColor));
  }
  // This also covers a host with no theme and a scene that sets no colour.
  if (!screen->backgroundColor()) {
    if (auto window = platform::Application::shared().keyWindow()) screen->setBackgroundColor(window->tintColor());
  }
}

void QORAuthViewController::viewWillAppear(bool animated) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  platform::ViewController::viewWillAppear(animated);
  // A host given a controller at creation keeps it. Only a host made without one builds and starts
  // its own, and a repeated appearance does not start a second one.
  if (authController_) return;
  authController_ = QORAuthController::create(sessionId_);
  // The controller holds the host only weakly as its delegate.
  authController_->setDelegate(std::weak_ptr<QORAuthViewController>(self()));
  auto controller = authController_;  // it may report before start returns
  controller->start();
}

void QORAuthViewController::viewDidAppear(bool animated) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  platform::ViewController::viewDidAppear(animated);
  // The loader comes here rather than while the host is about to appear: the platform refuses a
  // presentation from a controller whose own presentation is still under way.
  presentLoaderIfNeed();
  // The screen waits for the host to be on screen, however many tries its presentation took.
  if (state_ == State::offScreen) {
    // No pause has come yet, so authControllerFinishedAuthPrepare will show the screen when it
    // arrives. In screenShown or any finishing state, a repeated appearance does nothing here.
    state_ = State::onScreen;
  } else if (state_ == State::screenDue) {
    showScreen();
  }
}

void QORAuthViewController::presentLoaderIfNeed() {
  if (!isPresentingLoaderNeed()) return;
  loaderViewController_->setModalPresentationStyle(platform::ModalPresentationStyle::fullScreen);
  internal::presentIfAccepted(self(), loaderViewController_, false);
}

void QORAuthViewController::authControllerFinishedAuthPrepare(
    const std::shared_ptr<QORBaseClientActionController>& controller, int32_t status) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Any status other than success is handled as a final status, whatever the state.
  if (status != QORStatusSuccess) {
    clientActionControllerFinishedWithStatus(controller, status);
    return;
  }
  // This mirrors viewDidAppear: while off screen the screen waits as screenDue; once on screen it
  // is shown now. In screenShown or a finishing state, a repeated pause shows nothing.
  if (state_ == State::offScreen) {
    state_ = State::screenDue;
  } else if (state_ == State::onScreen) {
    showScreen();
  }
}

void QORAuthViewController::showScreen() {
  // The state is set before the screen is built, so neither a later appearance nor a repeated
  // pause schedules a second screen, even when the build fails.
  state_ = State::screenShown;
  auto screen = controllerForPresenting(authController_);
  if (!screen) {
    // Without a screen the user cannot decide, so the run ends and reports an internal error after
    // the dismissal. screenShown is below approving, so finishWithoutDecision proceeds.
    finishWithoutDecision(QORStatusInternalCommonError, State::ended);
    return;
  }
  presentViewControllerWithDelay(screen, true, timeForPresentingDelay());
}

std::shared_ptr<platform::ViewController> QORAuthViewController::controllerForPresenting(
    const std::shared_ptr<QORAuthController>& controller) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  auto data = fetchUiData(controller);
  // A null controller, or one without a chain type, compares unequal to every chain and falls
  // through to the non-fallback PIN screen.
  const auto chain = controller ? controller->chainType() : std::nullopt;
  if (chain == QORAuthControllerOkChainType) return QORCommitAuthViewController::controllerWithTheme(theme_, self(), data);
  if (chain == QORAuthControllerBiometricChainType) {
    if (QORBiometricAuthViewController::isBiometryAvailable()) {
      return QORBiometricAuthViewController::controllerWithTheme(theme_, self(), data);
    }
    // On a device without biometry, the biometric chain gets a PIN screen made as a fallback, and
    // the controller is marked just as fallbackToPin marks it.
    if (controller) controller->setIsFallbackUsed(true);
    return QORPinViewController::controllerWithTheme(theme_, self(), true, data);
  }
  // The PIN chain, the set-PIN chain and any other chain all share this screen.
  return QORPinViewController::controllerWithTheme(theme_, self(), false, data);
}

double QORAuthViewController::timeForPresentingDelay() const {
  return loaderViewController_ ? kScreenDelayWithLoader : kScreenDelay;
}

void QORAuthViewController::presentViewControllerWithDelay(const std::shared_ptr<platform::ViewController>& controller,
                                                           bool animated, double delay) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // The step holds the host weakly, so a host released before the delay drops it; presentOnTop
  // then checks whether presenting still makes sense.
  platform::MainQueue::shared()->postAfterFor(
      platform::seconds(delay), std::weak_ptr<QORAuthViewController>(self()),
      [controller, animated](const std::shared_ptr<QORAuthViewController>& host) { host->presentOnTop(controller, animated); });
}

void QORAuthViewController::presentOnTop(const std::shared_ptr<platform::ViewController>& controller, bool animated) {
  // A finished host, or one that is not in a window, presents nothing, and that ends the retries.
  if (isDismised() || !window()) return;
  // The screen is presented from the top of the chain above the host, so it lands above the loader
  // when one is shown.
  if (internal::presentIfAccepted(internal::topOfPresentedChain(self()), controller, animated)) return;
  // A refused presentation is tried again after kPresentationRetryDelay, and each try re-checks
  // the conditions above.
  platform::MainQueue::shared()->postAfterFor(
      internal::kPresentationRetryDelay, std::weak_ptr<QORAuthViewController>(self()),
      [controller, animated](const std::shared_ptr<QORAuthViewController>& host) { host->presentOnTop(controller, animated); });
}

void QORAuthViewController::commitAuthViewControllerConfirmed(const std::shared_ptr<QORCommitAuthViewController>&) {
  // The confirm screen approves with the fixed answer QORUserAnswerOk.
  commitAuth(platform::SecretBytes::copyOf(QORUserAnswerOk));
}

void QORAuthViewController::commitAuthViewControllerCancelled(const std::shared_ptr<QORCommitAuthViewController>&,
                                                              bool isTimeoutError) {
  decline(isTimeoutError);
}

void QORAuthViewController::authComplete(platform::SecretBytes pin) { commitAuth(std::move(pin)); }

void QORAuthViewController::authCancelWithTimeoutError(bool timeout) { decline(timeout); }

void QORAuthViewController::biometricAuthViewControllerConfirmedWithType(const std::string& type) {
  // The biometry type string is the approval value handed to the controller.
  commitAuth(platform::SecretBytes::copyOf(type));
}

void QORAuthViewController::biometricAuthViewControllerCancelledWithTimeout(bool timeout) { decline(timeout); }

void QORAuthViewController::fallbackToPin() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // A fallback request after the run has finished is ignored, so no new screen appears over a
  // dismissal.
  if (isDismised()) return;
  if (authController_) authController_->setIsFallbackUsed(true);
  auto pin = QORPinViewController::controllerWithTheme(theme_, self(), true, fetchUiData(authController_));
  if (!pin) {
    finishWithoutDecision(QORStatusInternalCommonError, State::ended);
    return;
  }
  presentViewControllerWithDelay(pin, true, timeForPresentingDelay());
}

void QORAuthViewController::commitAuth(platform::SecretBytes value) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // With cancelled false, the approval picks approving and approved as its states and commitAuth
  // on the controller.
  finishAuthAsCancelled(false, std::move(value));
}

void QORAuthViewController::cancelAuth() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  decline(false);
}

void QORAuthViewController::decline(bool timeout) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // A cancel after the decision (a second button, a late report) must not turn an approval into a
  // declined run for the app.
  if (isDismised()) return;
  // A timeout takes no decision and reports expiry, while a plain cancel becomes a decline sent to
  // the controller.
  if (timeout) {
    finishAuthAsExpired();
  } else {
    finishAuthAsCancelled(true, {});
  }
}

void QORAuthViewController::finishAuthAsCancelled(bool cancelled, platform::SecretBytes userAnswer) {
  // Only the first decision counts. A second report in approving, declining or any later state is
  // dropped, and its value goes unused.
  if (isDismised()) return;
  // The state is set before the dismissal, so isDismised is true at once and isDecisionPending
  // covers the wait.
  state_ = cancelled ? State::declining : State::approving;
  // Artifacts are recorded before the dismissal starts.
  addWindowArtifactsIfNeed();
  // The step captures keep, so the host outlives the dismissal even if strongSelf_ is reset
  // meanwhile.
  auto keep = self();
  // The step is a copyable block: its copies share the one value, which the first run moves on.
  auto answer = std::make_shared<platform::SecretBytes>(std::move(userAnswer));
  internal::dismissThen(keep, [keep, cancelled, answer] {
    // The decision reaches the controller only once the host and its screens are off screen.
    keep->state_ = cancelled ? State::declined : State::approved;
    if (auto controller = keep->authController_) {
      if (cancelled) {
        controller->cancelAuth();
      } else {
        controller->commitAuth(std::move(*answer));
      }
    }
    // This wipes what remains: the moved-from value after an approval, or the empty value of a
    // decline.
    answer->clear();
    // The 8 s release is counted from the decision's delivery, not from the start of the
    // dismissal.
    keep->freeSelfWithDelay(kReleaseAfterDecision);
  });
}

void QORAuthViewController::finishAuthAsExpired() { finishWithoutDecision(QORStatusExpiredTransaction, State::expired); }

void QORAuthViewController::finishWithoutDecision(QORStatus status, State state) {
  // As with a decision, only the first ending counts.
  if (isDismised()) return;
  state_ = state;
  addWindowArtifactsIfNeed();
  // No commit follows; the paused run takes no later decision and stops sampling motion.
  if (authController_) authController_->endWithoutDecision();
  auto keep = self();
  internal::dismissThen(keep, [keep, status] {
    // The status, such as 40 for a timeout, is reported after the dismissal. isCancelled is then
    // true for expired and false for ended.
    keep->executeCompletion(status);
    keep->freeSelfWithDelay(kReleaseAfterEnd);
  });
}

void QORAuthViewController::clientActionControllerFinishedWithStatus(const std::shared_ptr<QORBaseClientActionController>&,
                                                                     QORStatus status) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // keep holds the host through the completion, which may drop the app's last other reference to
  // it.
  auto keep = self();
  // The completion runs even on a finished host. Because completion_ is emptied on its first run,
  // a host that has already reported stays silent, while one that finished without reporting
  // (after a decision) reports now.
  executeCompletion(status);
  // A finished host is already off screen or on its way, and its release is already scheduled.
  if (isDismised()) return;
  state_ = State::ended;
  addWindowArtifactsIfNeed();
  // The dismissal has no follow-up step, and the release is counted from now rather than from the
  // dismissal's end.
  internal::dismissThen(keep, {});
  freeSelfWithDelay(kReleaseAfterEnd);
}

void QORAuthViewController::executeCompletion(QORStatus status) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // completion_ is emptied before the call, so a completion that re-enters this host finds nothing
  // left to run.
  auto completion = std::exchange(completion_, {});
  if (!completion) return;
  // For the decryption error no summary is built from the controller's data.
  auto info = status == QORStatusSensitiveDataDecryptionError ? nullptr : fetchTransactionInfo(authController_);
  completion(isCancelled(), status, std::move(info));
}

void QORAuthViewController::freeSelfWithDelay(double delay) {
  // The step holds the host weakly, so a host already freed drops it. Resetting strongSelf_ may
  // free the host, so nothing follows that reset in the step.
  platform::MainQueue::shared()->postAfterFor(platform::seconds(delay), std::weak_ptr<QORAuthViewController>(self()),
                                              [](const std::shared_ptr<QORAuthViewController>& host) {
                                                host->strongSelf_.reset();
                                              });
}

void QORAuthViewController::abandon() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // A finished host already has its release scheduled, and abandon only lets go early. Moving the
  // reference into a local makes any destruction of the host happen at return rather than inside
  // the member's own reset.
  if (isDismised()) {
    const auto release = std::exchange(strongSelf_, nullptr);
    return;
  }
  // The run ends without a completion, and later screen reports and decisions are dropped by the
  // isDismised checks.
  state_ = State::ended;
  // Only a host that still held itself and has a presenting controller is dismissed, with keep
  // alive in the step until then. Otherwise the host may be freed when this call returns.
  auto keep = std::exchange(strongSelf_, nullptr);
  // A host on screen, or on its way there, takes itself and its screens off it, and lives until it
  // is gone.
  if (keep && presentingViewController()) internal::dismissThen(keep, [keep] {});
}

std::shared_ptr<QORAuthData> QORAuthViewController::fetchUiData(const std::shared_ptr<QORAuthController>& controller) const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  auto data = QORAuthData::create();
  // The GUI data is copied once here, and fetchTransactionInfo below reads it again for itself.
  const Json gui = guiDataOf(controller);
  // A missing or unreadable timerSecondsTime gives 0.
  data->setTimerSeconds(integerValueForKey(gui, "timerSecondsTime").value_or(0));
  // The payments are parsed by the same fetchPayments as the completion's summary.
  data->setPayments(fetchTransactionInfo(controller)->payments());
  // controllerWithTheme sets a provider on every host it makes, falling back to
  // DefaultResourceProvider when none is given.
  const auto& provider = *resourceProvider_;
  data->setCancelButtonText(provider.cancelButtonText());
  data->setConfirmBiometricFaceButtonText(provider.confirmBiometricFaceButtonText());
  data->setConfirmBiometricTouchButtonText(provider.confirmBiometricTouchButtonText());
  data->setConfirmButtonText(provider.confirmButtonText());
  data->setMassPaymentDetailsButtonText(provider.massPaymentDetailsButtonText());
  data->setFeeLabelText(provider.feeLabelText());
  data->setRecepientLabelText(provider.recepientLabelText());
  data->setMassPaymentDetailsHeaderText(provider.massPaymentDetailsHeaderText());
  // The platform refuses a prompt without a reason: an empty one would leave the biometric screen
  // without a way to approve.
  auto reason = provider.biometricAlertReasonText();
  if (!reason || reason->string().empty()) reason = internal::defaultBiometricAlertReasonText();
  data->setBiometricAlertReasonText(std::move(reason));
  // The description and header are plain text from the response strings, and missing keys give
  // empty text.
  data->setDescription(plainText(gui, guiDataResponseTextKey));
  data->setConfirmActionHeaderText(plainText(gui, guiDataResponseHeaderKey));
  return data;
}

std::shared_ptr<TransactionInfo> QORAuthViewController::fetchTransactionInfo(
    const std::shared_ptr<QORAuthController>& controller) {
  auto info = TransactionInfo::create();
  const Json gui = guiDataOf(controller);
  info->setAuthMethod(fetchAuthMethod(controller));
  // operationType is 0 when absent or unreadable.
  info->setOperationType(integerValueForKey(gui, "operationType").value_or(0));
  // args is copied as it stands, whatever its JSON type, and left unset when absent.
  if (const Json* args = platform::member(gui, "args")) info->setArgs(*args);
  info->setPayments(fetchPayments(controller));
  return info;
}

int64_t QORAuthViewController::fetchAuthMethod(const std::shared_ptr<QORAuthController>& controller) {
  const auto chain = controller ? controller->chainType() : std::nullopt;
  // The OK (confirm) chain, a missing controller and a missing chain type all fall to 1.
  if (chain == QORAuthControllerPinChainType) return 2;
  if (chain == QORAuthControllerBiometricChainType) return 3;
  if (chain == QORAuthControllerSetPinChainType) return 4;
  return 1;
}

std::vector<std::shared_ptr<QORPayment>> QORAuthViewController::fetchPayments(
    const std::shared_ptr<QORAuthController>& controller) {
  std::vector<std::shared_ptr<QORPayment>> payments;
  const Json gui = guiDataOf(controller);
  const Json* list = platform::member(gui, "payments");
  // A missing list, or one that is not an array, gives no payments.
  if (!list || !list->is_array()) return payments;
  for (const auto& element : *list) {
    // An element that is not an object describes no payment.
    if (!element.is_object()) continue;
    // amount and fee go through doubleValue, so "10.5" gives 10.5, true gives 1 and "abc" gives 0;
    // recipient and currency pass on as optional strings.
    payments.push_back(QORPayment::initWithAmount(doubleValue(platform::member(element, "amount")),
                                                  doubleValue(platform::member(element, "fee")),
                                                  platform::stringMember(element, "recipient"),
                                                  platform::stringMember(element, "currency")));
  }
  return payments;
}

void QORAuthViewController::addWindowArtifactsIfNeed() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // The alert check runs first and then the overlay check, and each may append its own artifact.
  addAlertArtifactIfNeed();
  addOverlayArtifactIfNeed();
}

void QORAuthViewController::addAlertArtifactIfNeed() {
  if (isAlertControllerActive()) addArtifact(QOROverlayAlertWindowArtifact::create());
}

void QORAuthViewController::addOverlayArtifactIfNeed() {
  // The overlay is recorded only when no screen of the system is active, the reverse of the alert
  // check's test.
  if (!isQORViewControllerActive()) addArtifact(QOROverlayWindowArtifact::create());
}

void QORAuthViewController::addArtifact(std::shared_ptr<QORSessionArtifact> artifact) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Without a controller the artifact is dropped.
  if (authController_) authController_->appendArtifact(std::move(artifact));
}

bool QORAuthViewController::setOutlet(std::string_view name, const std::shared_ptr<platform::Responder>& object) {
  // The activityIndicator outlet is kept only as a weak reference, and any other name goes to the
  // base class.
  return bindOutlet(name, object, "activityIndicator", activityIndicator_) ||
         platform::ViewController::setOutlet(name, object);
}

}  // namespace qor
