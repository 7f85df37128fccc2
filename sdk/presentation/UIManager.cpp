/*
 * Runs one authorization on screen. create joins the controller, an optional bridge and the native
 * host to one once-only app completion, and the manager becomes the controller's delegate. The
 * controller's prepare and final callbacks go to the bridge when isBridged holds, otherwise to the
 * host, which presentController schedules and tryToPresent retries until it is shown. supersede
 * ends the run early: it either hands the controller to the presenter holding the user's decision,
 * or abandons everything and posts a failure report. start must follow create.
 */
#include "qor/sdk/presentation/UIManager.h"

#include <utility>

#include "qor/platform/Queue.h"
#include "qor/platform/ui/AlertController.h"
#include "qor/sdk/presentation/UIWindowTopViewController.h"
#include "qor/sdk/presentation/internal/PresentationSupport.h"
#include "qor/ui/protocols/QORForceClosable.h"

namespace qor::inline v2 {

std::shared_ptr<UIManager> UIManager::create(std::shared_ptr<QORTheme> theme, std::optional<int64_t> sessionId,
                                             std::shared_ptr<KivApi> kivApiImpl,
                                             std::shared_ptr<ResourceProvider> resourceProvider,
                                             std::shared_ptr<platform::ViewController> loaderViewController,
                                             Completion completion) {
  auto manager = std::shared_ptr<UIManager>(new UIManager());
  // Whoever reports first reports: a presenter, the manager itself, or its release.
  auto report = std::make_shared<Completion>(std::move(completion));
  manager->report_ = report;
  // The slot is emptied with exchange before the call, so whichever of the bridge, the host, the
  // manager or supersede's posted task calls first reaches the app, and later calls find it empty.
  Completion once = [report](bool cancelled, QORStatus status, std::shared_ptr<TransactionInfo> info) {
    if (auto app = std::exchange(*report, {})) app(cancelled, status, std::move(info));
  };
  manager->authController_ = QORAuthController::create(sessionId);
  if (kivApiImpl) {
    manager->flutter_ = KivCommunicator::create(sessionId, manager->authController_, std::move(kivApiImpl),
                                                [once](bool cancelled, QORStatus status) { once(cancelled, status, nullptr); });
  }
  manager->native_ = QORAuthViewController::controllerWithTheme(std::move(theme), sessionId, manager->authController_,
                                                               std::move(resourceProvider),
                                                               std::move(loaderViewController), once);
  // The host keeps once itself; the manager holds a copy only when no host could be made, and then
  // reports through it.
  if (!manager->native_) manager->completion_ = once;
  manager->authController_->setDelegate(std::weak_ptr<UIManager>(manager));
  return manager;
}

UIManager::~UIManager() {
  // A destructor only releases: ending a run that is still under way is `supersede`'s job.
  QOR_DCHECK(!started_ || finished_ || superseded_);
}

void UIManager::supersede() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // exchange returns the old flag, so repeat calls stop here; setting it first also ends any
  // pending tryToPresent retries.
  if (std::exchange(superseded_, true)) return;
  const auto keep = shared_from_this();
  const auto controller = authController_;
  const bool bridged = isBridged();
  // The host sends the user's decision once it is off screen; that decision still counts.
  const bool hostDecided = !bridged && native_ && native_->isDecisionPending();
  // Decided means the controller is already committing or, natively, the host still holds a
  // decision it will send.
  const bool decided = controller && (controller->isCommitting() || hostDecided);
  // A decision already on its way keeps its own result: the presenter that took it hears the rest.
  bool handedOver = false;
  // A hand-over also needs the presenter to hold the decision: the bridge must have sent it, or
  // the host must already be dismissed. Otherwise a decided run is still abandoned below.
  if (decided && bridged && flutter_ && flutter_->isDecisionSent()) {
    controller->setDelegate(std::weak_ptr<KivCommunicator>(flutter_));
    handedOver = true;
  } else if (decided && !bridged && native_ && native_->isDismised()) {
    controller->setDelegate(std::weak_ptr<QORAuthViewController>(native_));
    handedOver = true;
  }
  if (!handedOver) {
    // Nothing more of the run reaches the server or the user.
    if (controller) controller->abandon();
    if (flutter_) {
      flutter_->hideAttachedScreen();
      flutter_->terminate();
    }
    if (native_ && !native_->isDismised()) native_->abandon();
    // A run that nobody will finish any more still tells the app how it ended: with the flag its
    // presenter would have given and a failure status, later on the main queue, unless it has
    // already reported.
    if (report_ && *report_) {
      // Example: a bridged run whose bridge never asked for approval gives true; a native run
      // whose host reports cancelled gives true; with no host it gives false.
      const bool cancelled = bridged ? !flutter_->isApproveWasRequested() : native_ && native_->isCancelled();
      platform::MainQueue::shared()->post([report = report_, cancelled] {
        if (auto app = std::exchange(*report, {})) app(cancelled, QORStatusInternalCommonError, nullptr);
      });
    }
  } else if (flutter_ && !bridged) {
    // A native run was handed over, so the unused bridge is terminated; in the bridged case below,
    // the idle host is abandoned.
    flutter_->terminate();
  } else if (native_ && bridged) {
    native_->abandon();
  }
  // Nothing of the run reaches this manager any more.
  if (controller && controller->delegate().lock().get() == static_cast<QORBaseClientActionControllerDelegate*>(this)) {
    controller->setDelegate({});
  }
}

const std::shared_ptr<QORAuthController>& UIManager::authController() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return authController_;
}

const std::shared_ptr<KivCommunicator>& UIManager::flutter() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return flutter_;
}

const std::shared_ptr<QORAuthViewController>& UIManager::native() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return native_;
}

void UIManager::start() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // A run superseded before it began never begins.
  if (superseded_ || started_) return;
  started_ = true;
  // The controller may report before start returns.
  const auto keep = shared_from_this();
  if (auto controller = authController_) controller->start();
}

// Without a bridge the host handles the run whatever isFlutter reports.
bool UIManager::isBridged() const { return flutter_ && authController_ && authController_->isFlutter(); }

void UIManager::authControllerFinishedAuthPrepare(const std::shared_ptr<QORBaseClientActionController>& controller,
                                                  int32_t status) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  const auto keep = shared_from_this();
  if (isBridged()) {
    flutter_->authControllerFinishedAuthPrepare(controller, status);
    return;
  }
  if (!native_) {
    // Nothing can show the transaction.
    if (authController_) authController_->endWithoutDecision();
    // completion_ exists only when the host could not be made; the exchange keeps this failure
    // report, with cancelled false, to one call.
    if (auto completion = std::exchange(completion_, {})) completion(false, QORStatusInternalCommonError, nullptr);
    return;
  }
  // Scheduled before the host hears the prepare result, so the host gets the result now and
  // appears 0.01 s later at the earliest.
  presentController(native_, kHostPresentationDelay);
  native_->authControllerFinishedAuthPrepare(controller, status);
}

void UIManager::clientActionControllerFinishedWithStatus(const std::shared_ptr<QORBaseClientActionController>& controller,
                                                         QORStatus status) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Set first, so the destructor's check holds from here whichever path follows.
  finished_ = true;
  const auto keep = shared_from_this();
  if (isBridged()) {
    flutter_->clientActionControllerFinishedWithStatus(controller, status);
    // The bridge showed the run, so the host is released and abandoned, and a later supersede
    // finds native_ null.
    if (auto host = std::exchange(native_, nullptr)) host->abandon();
    return;
  }
  if (native_) {
    native_->clientActionControllerFinishedWithStatus(controller, status);
  } else if (auto completion = std::exchange(completion_, {})) {
    completion(false, status, nullptr);
  }
  if (auto bridge = std::exchange(flutter_, nullptr)) bridge->terminate();
}

void UIManager::presentController(const std::shared_ptr<platform::ViewController>& controller, float delay) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  std::weak_ptr<platform::ViewController> target = controller;
  // Manager and target are held weakly, so the task is dropped once the manager is gone and
  // tryToPresent returns once the target is; a delay of 0.01 means a first try after 10 ms.
  platform::MainQueue::shared()->postAfterFor(platform::seconds(delay), weak_from_this(),
                                              [target](const std::shared_ptr<UIManager>& manager) {
                                                manager->tryToPresent(target);
                                              });
}

void UIManager::tryToPresent(const std::weak_ptr<platform::ViewController>& target) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (superseded_) return;
  auto controller = target.lock();
  // A target that already has a presenter is on screen, which ends the retries.
  if (!controller || controller->presentingViewController()) return;
  if (auto host = std::dynamic_pointer_cast<QORAuthViewController>(controller); host && host->isDismised()) return;
  auto top = topViewController();
  auto presenting = top ? top->presentingViewController() : nullptr;
  bool presented = false;
  // Only the last branch presents; the others clear or wait out what is on top and leave presented
  // false, so the next pass, 0.1 s later, tries again.
  if (isForceClosable(top) || isForceClosable(presenting)) {
    performForceClose();
  } else if (std::dynamic_pointer_cast<platform::AlertController>(top)) {
    if (presenting) presenting->dismissViewControllerAnimated(false);
  } else if (std::dynamic_pointer_cast<QORAuthViewController>(top) ||
             std::dynamic_pointer_cast<QORAuthViewController>(presenting)) {
    // Another authorization is still on screen: wait for it.
  } else {
    presented = internal::presentIfAccepted(top, controller, false);
  }
  if (presented) return;
  platform::MainQueue::shared()->postAfterFor(internal::kPresentationRetryDelay, weak_from_this(),
                                              [target](const std::shared_ptr<UIManager>& manager) {
                                                manager->tryToPresent(target);
                                              });
}

bool UIManager::isForceClosable(const std::shared_ptr<platform::ViewController>& controller) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  return std::dynamic_pointer_cast<QORForceClosable>(controller) != nullptr;
}

void UIManager::performForceClose() {
  QOR_DCHECK_ON_MAIN_QUEUE();
  auto top = topViewController();
  auto presenting = top ? top->presentingViewController() : nullptr;
  // When both the top and its presenter can close, only the presenter is told.
  auto target = isForceClosable(presenting) ? presenting : top;
  if (auto closable = std::dynamic_pointer_cast<QORForceClosable>(target)) closable->forceClose();
}

}  // namespace qor
