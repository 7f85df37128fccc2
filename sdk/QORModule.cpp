#include "qor/sdk/QORModule.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qor/KivAbstractCore/CustomFontConfig.h"
#include "qor/KivAbstractCore/FlutterEngineDependency.h"
#include "qor/KivAbstractCore/KivApi.h"
#include "qor/KivAbstractCore/LocalStorageCustomFontConfig.h"
#include "qor/common/crypto/QORCryptUtilsAsymmetric.h"
#include "qor/common/storage/QORCommonData.h"
#include "qor/common/storage/QORSecureStorage.h"
#include "qor/platform/Queue.h"
#include "qor/platform/SequenceChecker.h"
#include "qor/platform/SystemLog.h"
#include "qor/platform/UUID.h"
#include "qor/platform/keychain/Keychain.h"
#include "qor/platform/ui/Application.h"
#include "qor/platform/ui/ViewController.h"
#include "qor/platform/ui/Window.h"
#include "qor/sdk/deviceinfo/QORDeviceInfoController.h"
#include "qor/sdk/enrollment/QOREnrollmentController.h"
#include "qor/sdk/enrollment/QOREnrollmentViewControllerFactory.h"
#include "qor/sdk/internal/KeyStoreTurn.h"
#include "qor/sdk/authorization/QORAuthController.h"
#include "qor/sdk/bridge/KivCommunicator.h"
#include "qor/sdk/presentation/UIManager.h"
#include "qor/sdk/presentation/UIWindowTopViewController.h"
#include "qor/sdk/tenants/QORLinkTenantController.h"
#include "qor/sdk/tenants/QORUnlinkTenantController.h"
#include "qor/sdk/tenants/QORUpdateTenantController.h"
#include "qor/ui/protocols/QORSecurityProtocol.h"

namespace qor::inline v2 {

namespace {

using Controller = QORBaseClientActionController;

// The platform refuses a presentation while another transition runs in the window; the enrollment
// screen is offered again after this pause, a bounded number of times, so that the host app always
// hears a status.
constexpr platform::Duration kPresentationRetryDelay = platform::seconds(0.1);
constexpr int kEnrollmentPresentationAttempts = 50;
// An ended run's last answer may never come (a server or middlebox that trickles bytes keeps an
// HTTPS request alive past its idle timeout, a dismissal keeps being refused): a new run waits for
// it no longer than a run waits for the key store's lock. The key store stays safe without the
// wait: a wake-up still on its way holds the lock, and every write checks what it read.
constexpr platform::Duration kSettleWait = internal::kKeyStoreLockWait;

// The process-wide objects of the facade. The host app calls on the main queue only (checked in
// Debug builds), so they take no lock.
struct ModuleState {
  std::shared_ptr<UIManager> uiManager;
  // The run of the cross-platform-only entry while it is the latest authorization.
  std::shared_ptr<KivCommunicator> kivRun;
  // Controllers of ended runs with a request (or their commit) still on its way, and an enrollment
  // under way: each holds the latest authorization's start back.
  std::vector<std::shared_ptr<void>> settling;
  // The start of the latest run, held back until every ended run has settled.
  platform::Task pendingStart;
  uint64_t pendingStarts = 0;  // counts held-back starts, so a bound's timer knows its own
  // The controller of the latest enrollment the facade made (its screen owns it).
  std::weak_ptr<QOREnrollmentController> enrollment;
  QORModule::TenantControllers tenantControllers;
  // Running controllers whose key a later operation took: kept until their own completion.
  std::vector<std::shared_ptr<Controller>> displacedTenantControllers;
  std::shared_ptr<KivApi> kivApiImpl;
};

// Made on first use and never destroyed, so nothing runs at load or during exit.
ModuleState& moduleState() {
  static auto* state = new ModuleState;
  return *state;
}

void keepTenantController(const QORModule::TenantKey& key, std::shared_ptr<Controller> controller) {
  auto& state = moduleState();
  auto& slot = state.tenantControllers[key];
  if (slot) state.displacedTenantControllers.push_back(std::move(slot));
  slot = std::move(controller);
}

// Takes out the controller's own entry (the one under its key only while it still holds the key).
void releaseTenantController(const QORModule::TenantKey& key, const Controller* controller) {
  std::vector<std::shared_ptr<Controller>> released;  // let go once the maps are consistent
  auto& state = moduleState();
  if (auto it = state.tenantControllers.find(key); it != state.tenantControllers.end() && it->second.get() == controller) {
    released.push_back(std::move(it->second));
    state.tenantControllers.erase(it);
  }
  auto& displaced = state.displacedTenantControllers;
  for (auto it = displaced.begin(); it != displaced.end();) {
    if (it->get() == controller) {
      released.push_back(std::move(*it));
      it = displaced.erase(it);
    } else {
      ++it;
    }
  }
}

// Runs a tenant controller under its key. `make` gets the controller's completion: it takes the
// controller's own entry out, then calls the app's completion with the same arguments.
template <class TenantController>
void runTenantController(
    const QORModule::TenantKey& key,
    const std::function<std::shared_ptr<TenantController>(typename TenantController::Completion)>& make,
    typename TenantController::Completion completion) {
  auto identity = std::make_shared<const Controller*>(nullptr);
  auto controller = make([key, identity, completion = std::move(completion)](QORStatus status, auto result) {
    releaseTenantController(key, *identity);
    if (completion) completion(status, std::move(result));
  });
  *identity = controller.get();
  keepTenantController(key, controller);
  controller->start();
}

// The facade's own refusals reach the app on a later turn of the main queue, never inside the call
// that they answer.
void reportLater(platform::Task report) { platform::MainQueue::shared()->post(std::move(report)); }

void failEnrollmentScreen(const std::shared_ptr<QOREnrollmentViewController>& screen, const char* why) {
  platform::systemLog(std::string("QORModule: the enrollment screen cannot be shown (") + why + "); status 44");
  auto completion = screen->completion();
  screen->setCompletion({});
  if (completion) completion(QORStatusInternalCommonError);
}

// Presents the screen over the view controller on top; a refused presentation is tried again.
void presentEnrollmentScreen(const std::shared_ptr<QOREnrollmentViewController>& screen, int attemptsLeft) {
  auto top = topViewController();
  if (!top) return failEnrollmentScreen(screen, "no view controller to present it on");
  top->presentViewController(screen, false);
  if (screen->presentingViewController()) return;
  if (attemptsLeft <= 1) return failEnrollmentScreen(screen, "the presentation was refused");
  platform::MainQueue::shared()->postAfter(kPresentationRetryDelay,
                                           [screen, attemptsLeft] { presentEnrollmentScreen(screen, attemptsLeft - 1); });
}

std::shared_ptr<KivApi> storedKivApi() { return moduleState().kivApiImpl; }

// One authorization at a time: the server keeps one session per device, and each run re-seals the key
// store under the storage key its wake-up announces. So a new run first ends the one under way, and
// its wake-up waits until nothing of an ended run is on its way to the server any more (a request
// already sent, or a commit that keeps its own result).
// `whenOver` registers the block that `run` calls once it is over.
void holdBackUntilOver(std::shared_ptr<void> run, const std::function<void(platform::Task)>& whenOver) {
  const void* ended = run.get();
  moduleState().settling.push_back(std::move(run));
  whenOver([ended] {
    auto& state = moduleState();
    std::erase_if(state.settling, [ended](const auto& c) { return c.get() == ended; });
    if (!state.settling.empty()) return;
    if (auto start = std::exchange(state.pendingStart, {})) start();
  });
}

void holdBackUntilSettled(const std::shared_ptr<QORAuthController>& controller) {
  if (!controller || controller->isSettled()) return;
  holdBackUntilOver(controller, [&](platform::Task then) { controller->whenSettled(std::move(then)); });
}

// An enrollment and an authorization never run at once: a push that comes during an enrollment
// waits for it (a switch under way must not meet a re-sealing of the store it replaces).
void holdBackUntilEnrolled() {
  auto enrollment = moduleState().enrollment.lock();
  if (!enrollment || !enrollment->started()) return;
  holdBackUntilOver(enrollment, [&](platform::Task then) { enrollment->whenFinished(std::move(then)); });
}

// The bound of a held-back start: when it is still held back, the runs it waits for are given up.
void startDespiteUnsettled(uint64_t held) {
  auto& state = moduleState();
  if (held != state.pendingStarts || !state.pendingStart) return;
  platform::systemLog("QORModule: an ended run has not settled in " +
                      std::to_string(static_cast<int>(platform::toSeconds(kSettleWait))) +
                      " s; the new authorization starts without waiting for it");
  state.settling.clear();
  std::exchange(state.pendingStart, {})();
}

void endManager(std::shared_ptr<UIManager> manager) {
  if (!manager) return;
  manager->supersede();
  holdBackUntilSettled(manager->authController());
}

// Ends the run under way, whichever entry started it (a run held back counts as under way).
void endRunUnderWay() {
  auto& state = moduleState();
  endManager(std::exchange(state.uiManager, nullptr));
  if (auto bridge = std::exchange(state.kivRun, nullptr)) {
    auto controller = bridge->authController();
    bridge->supersede();
    holdBackUntilSettled(controller);
  }
}

// Starts the latest run now, or once the ended runs have settled (within kSettleWait); a later run
// takes its place.
void startWhenSettled(platform::Task start) {
  holdBackUntilEnrolled();
  auto& state = moduleState();
  if (state.settling.empty()) {
    state.pendingStart = {};
    start();
  } else {
    state.pendingStart = std::move(start);
    platform::MainQueue::shared()->postAfter(kSettleWait, [held = ++state.pendingStarts] { startDespiteUnsettled(held); });
  }
}

void setTopScreenDataHidden(bool hidden) {
  if (auto secure = std::dynamic_pointer_cast<QORSecurityProtocol>(topViewController())) secure->setDataHidden(hidden);
}

}  // namespace

void QORModule::updateDeviceToken(const std::optional<std::string>& token) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  QOREnrollmentController::updateDeviceToken(token);
}

bool QORModule::isReadyForEnrollment() {
  QOR_DCHECK_ON_MAIN_QUEUE();
  return QOREnrollmentController::isReadyForEnrollment();
}

bool QORModule::isEnrolled() {
  QOR_DCHECK_ON_MAIN_QUEUE();
  return QOREnrollmentController::isEnrolled();
}

bool QORModule::isReadyForAuthorization() {
  QOR_DCHECK_ON_MAIN_QUEUE();
  return isEnrolled();
}

void QORModule::reset() {
  QOR_DCHECK_ON_MAIN_QUEUE();
  QOREnrollmentController::reset();
}

void QORModule::startEnrollmentWithHost(const std::optional<std::string>& host, bool invisibly,
                                        const std::optional<std::string>& installationId,
                                        std::shared_ptr<ResourceProvider> resourceProvider,
                                        const std::optional<std::string>& pubVtnBase64,
                                        EnrollmentCompletion idCompletion) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  // An authorization under way ends first (one held back never starts): it reads these values and
  // writes the key store.
  endRunUnderWay();
  moduleState().pendingStart = {};
  // Together, so that a kill never leaves the host of one call beside the server key of another.
  const platform::OSStatus stored = QORSecureStorage::writeDataItems({
      {kQORSecureStorageHost, QORSecureStorage::dataFromString(host)},
      {kQORSecureStorageInstallationId, QORSecureStorage::dataFromString(installationId)},
      {kQORSecureStoragePubVtnBase64, QORSecureStorage::dataFromString(pubVtnBase64)},
  });
  if (stored != platform::errSecSuccess) {
    const std::string& path = platform::Keychain::shared()->path();
    platform::systemLog("QORModule: the enrollment's host, installation identifier and server key cannot be stored in "
                        "the keychain " +
                        (path.empty() ? std::string("(no keychain file)") : path) + " (" +
                        QORSecureStorage::statusText(stored) + "); status 44");
    if (idCompletion) reportLater([idCompletion] { idCompletion(QORStatusInternalCommonError); });
    return;
  }
  auto screen = QOREnrollmentViewControllerFactory::controllerWithResourceProvider(resourceProvider, idCompletion);
  if (!screen) {
    platform::systemLog("QORModule: the enrollment screen cannot be made; status 44");
    if (idCompletion) reportLater([idCompletion] { idCompletion(QORStatusInternalCommonError); });
    return;
  }
  moduleState().enrollment = std::dynamic_pointer_cast<QOREnrollmentController>(screen->enrollmentController());
  if (invisibly) {
    screen->startInvisibly();
    return;
  }
  platform::MainQueue::shared()->post(
      [screen = std::move(screen)] { presentEnrollmentScreen(screen, kEnrollmentPresentationAttempts); });
}

void QORModule::startAuthorizationWithTheme(std::shared_ptr<QORTheme> theme, int64_t sessionId,
                                            std::shared_ptr<ResourceProvider> resourceProvider,
                                            std::shared_ptr<platform::ViewController> loaderViewController,
                                            AuthorizationCompletion completion) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  if (auto window = platform::Application::shared().keyWindow()) {
    auto root = window->rootViewController();
    auto presented = root ? root->presentedViewController() : nullptr;
    // What is already on its way off screen needs no second dismissal.
    if (presented && !presented->isBeingDismissed()) root->dismissViewControllerAnimated(false);
  }
  auto manager = UIManager::create(std::move(theme), sessionId, storedKivApi(), std::move(resourceProvider),
                                   std::move(loaderViewController), std::move(completion));
  endRunUnderWay();
  moduleState().uiManager = manager;
  startWhenSettled([manager] { manager->start(); });
}

void QORModule::startAuthorizationWithTheme(std::shared_ptr<QORTheme>, int64_t sessionId,
                                            KivAuthorizationCompletion completion) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  auto module = storedKivApi();
  auto bridge = KivCommunicator::create(sessionId, module, std::move(completion));
  if (!module) {
    // Nothing could show the run: the bridge completes at once with 44, sends nothing and leaves the
    // run under way alone.
    bridge->start();
    return;
  }
  endRunUnderWay();
  moduleState().kivRun = bridge;
  startWhenSettled([bridge] { bridge->start(); });
}

void QORModule::update(std::shared_ptr<KivApi> kivApiImpl) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  update(std::move(kivApiImpl), LocalStorageCustomFontConfig::create());
}

void QORModule::update(std::shared_ptr<KivApi> kivApiImpl, std::shared_ptr<CustomFontConfig> fontConfig) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  moduleState().kivApiImpl = kivApiImpl;
  if (!kivApiImpl) return;
  kivApiImpl->prepareWithFlutterEngineDependency(
      FlutterEngineDependency::create(platform::uuidString(), platform::uuidString()), std::move(fontConfig));
}

void QORModule::linkTenantWithLinkingCode(const std::optional<std::string>& linkingCode, TenantCompletion completion) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  if (!linkingCode) {
    platform::systemLog("QORModule: a tenant link needs a linking code; status 44");
    if (completion) {
      reportLater([completion] {
        completion(QORStatusInternalCommonError, QORTenant::create(std::nullopt, std::nullopt, nullptr));
      });
    }
    return;
  }
  runTenantController<QORLinkTenantController>(
      *linkingCode, [&](auto done) { return QORLinkTenantController::create(linkingCode, std::move(done)); },
      std::move(completion));
}

void QORModule::updateTenantWithTenantId(std::optional<int64_t> tenantId, TenantCompletion completion) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  if (!tenantId) {
    platform::systemLog("QORModule: a tenant update needs a tenant identifier; status 44");
    if (completion) {
      reportLater([completion] {
        completion(QORStatusInternalCommonError, QORTenant::create(std::nullopt, std::nullopt, nullptr));
      });
    }
    return;
  }
  runTenantController<QORUpdateTenantController>(
      *tenantId, [&](auto done) { return QORUpdateTenantController::create(tenantId, std::move(done)); },
      std::move(completion));
}

void QORModule::unlinkTenantWithTenantId(std::optional<int64_t> tenantId, UnlinkTenantCompletion completion) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  if (!tenantId) {
    platform::systemLog("QORModule: a tenant unlink needs a tenant identifier; status 44");
    if (completion) reportLater([completion] { completion(QORStatusInternalCommonError, std::nullopt); });
    return;
  }
  runTenantController<QORUnlinkTenantController>(
      *tenantId, [&](auto done) { return QORUnlinkTenantController::create(tenantId, std::move(done)); },
      std::move(completion));
}

void QORModule::sendDeviceLivelinessSettings(StatusCompletion completion) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  // The controller keeps itself alive until its completion has run.
  QORDeviceInfoController::create(std::move(completion))->start();
}

platform::OptBytes QORModule::decryptData(const platform::OptBytes& data) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  auto key = QORSecretKey::adopt(QORSecureStorage::secretForKey(kQORSecureStorageRsaUtilityPrivate), 2);
  if (!key->hasData()) return std::nullopt;
  // The host asked for the plaintext: its copy is the host's to keep.
  auto plain = QORCryptUtilsAsymmetric::decryptData(data, key);
  if (!plain) return std::nullopt;
  return platform::Bytes(plain->exposeSecret().begin(), plain->exposeSecret().end());
}

void QORModule::onApplicationWillResignActive(platform::Application&) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  setTopScreenDataHidden(true);
}

void QORModule::onApplicationWillEnterForeground(platform::Application&) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  setTopScreenDataHidden(false);
}

std::shared_ptr<UIManager> QORModule::uiManager() {
  QOR_DCHECK_ON_MAIN_QUEUE();
  return moduleState().uiManager;
}

void QORModule::setUiManager(std::shared_ptr<UIManager> manager) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  std::swap(moduleState().uiManager, manager);
  // The previous manager is superseded once the new one is in place, then let go.
  if (manager != moduleState().uiManager) endManager(std::move(manager));
}

QORModule::TenantControllers QORModule::tenantControllers() {
  QOR_DCHECK_ON_MAIN_QUEUE();
  return moduleState().tenantControllers;
}

void QORModule::setTenantControllers(TenantControllers controllers) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  std::swap(moduleState().tenantControllers, controllers);
}

}  // namespace qor
