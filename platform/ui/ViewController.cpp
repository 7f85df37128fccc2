/*
 * Carries out modal presentation and dismissal, child containment, lazy view loading and the
 * appearance state of view controllers. Presentations run from the presentation context, the
 * topmost container above the caller, and link presenter and presented through presented_ (strong)
 * and presenting_ (weak). The window serializes transitions, refusing a present and deferring a
 * dismissal while one runs. Appearance goes through beginAppearanceTransition and
 * endAppearanceTransition, which step appearance_ through appearing or disappearing and forward to
 * childrenForAppearance.
 */
#include "qor/platform/ui/ViewController.h"

#include <algorithm>
#include <span>

#include "qor/platform/Queue.h"
#include "qor/platform/SequenceChecker.h"
#include "qor/platform/SystemLog.h"
#include "qor/platform/ui/NavigationController.h"
#include "qor/platform/ui/Screen.h"
#include "qor/platform/ui/Storyboard.h"
#include "qor/platform/ui/LayoutValues.h"
#include "qor/platform/ui/TabBarController.h"
#include "qor/platform/ui/TransitionLog.h"
#include "qor/platform/ui/View.h"
#include "qor/platform/ui/Window.h"
#include "qor/platform/ui/internal/LayoutLoader.h"

namespace platform::inline qor_v2 {
namespace {

std::string nameOf(const std::shared_ptr<ViewController>& controller) {
  return controller ? controller->className() : "nil";
}

// Every refusal is both logged and delivered to live TransitionRecorders, with the log's message
// as the reason.
void refuse(std::string from, std::string to, bool animated, const std::string& message) {
  systemLog(LogLevel::warning, message);
  TransitionRecorder::record(
      TransitionRecord{TransitionRecord::Kind::refused, std::move(from), std::move(to), animated, message});
}

std::optional<ModalPresentationStyle> styleFromName(const Json& value) {
  return enumFromLayoutValue<ModalPresentationStyle>(value, {{"automatic", ModalPresentationStyle::automatic},
                                                             {"fullScreen", ModalPresentationStyle::fullScreen},
                                                             {"pageSheet", ModalPresentationStyle::pageSheet},
                                                             {"formSheet", ModalPresentationStyle::formSheet},
                                                             {"overFullScreen", ModalPresentationStyle::overFullScreen}});
}

}  // namespace

// The two transitions, with access to the links of controllers and to their window.
struct PresentationSteps {
  static void present(const std::shared_ptr<ViewController>& presenter, const std::shared_ptr<ViewController>& presented,
                      bool animated, std::function<void()> completion) {
    const std::string from = presenter->className();
    const std::string to = nameOf(presented);
    auto refused = [&](const std::string& why) {
      refuse(from, to, animated, "Attempt to present " + to + " on " + from + " " + why);
    };
    // Checks run in this order, so the first failing one names the refusal; e.g. a presenter off
    // screen during a transition reports the window hierarchy, not the transition.
    if (!presented) return refused("(nothing to present)");
    auto window = presenter->window();
    if (!window) return refused("whose view is not in the window hierarchy");
    if (window->isTransitionInProgress()) return refused("while a presentation or dismissal is in progress");
    if (presenter->presented_) return refused("which is already presenting " + presenter->presented_->className());
    // Refuses a controller already linked anywhere: presenting itself, presented elsewhere, a
    // child of a container, or a window's root.
    if (presented == presenter || presented->presenting_.lock() || presented->parent_.lock() ||
        presented->rootOf_.lock()) {
      return refused("which is already on screen");
    }

    // The links are set before the transition starts, so a second present on this presenter is
    // refused until dismissal clears them.
    presenter->presented_ = presented;
    presented->presenting_ = presenter;
    presented->beingPresented_ = true;
    TransitionRecorder::record(TransitionRecord{TransitionRecord::Kind::present, from, to, animated, {}});
    // Only a full-screen presentation makes the presenter disappear; other styles leave it in its
    // appeared state.
    const bool coversPresenter = presented->modalPresentationStyle() == ModalPresentationStyle::fullScreen;
    window->beginTransition(animated, [presenter, presented, coversPresenter, completion = std::move(completion)] {
      presented->beingPresented_ = false;
      presented->endAppearanceTransition();
      if (coversPresenter) presenter->endAppearanceTransition();
      if (completion) completion();
    });

    auto view = presented->view();
    // The presented view is loaded if needed, sized to the window's bounds and added on top of the
    // window's subviews, then laid out.
    view->setFrame(window->bounds());
    window->addSubview(view);
    view->layoutIfNeeded();
    presented->beginAppearanceTransition(true, animated);
    if (coversPresenter) presenter->beginAppearanceTransition(false, animated);
  }

  // `deferred`: asked for during an earlier transition and carried out now; when what it was to
  // dismiss has gone meanwhile, its purpose is served and only the completion runs.
  static void dismiss(const std::shared_ptr<ViewController>& receiver, bool animated, std::function<void()> completion,
                      bool deferred = false) {
    // A controller that presents dismisses what it presents; one that presents nothing is
    // dismissed from its presenter.
    auto target = receiver->presented_ ? receiver : receiver->presenting_.lock();
    if (!target) {
      if (deferred) {
        if (completion) completion();
        return;
      }
      return refuse(receiver->className(), {}, animated,
                    "Attempt to dismiss from " + receiver->className() + ", which neither presents nor is presented");
    }
    auto window = target->window();
    if (!window) {
      return refuse(target->className(), nameOf(target->presented_), animated,
                    "Attempt to dismiss from " + target->className() + " whose view is not in the window hierarchy");
    }
    if (window->isTransitionInProgress()) {
      // Carried out when the transition ends, in the order asked for.
      window->deferDismissal([receiver, animated, completion = std::move(completion)]() mutable {
        // Re-enters with the receiver, not the target, so the target is looked up again when the
        // request runs.
        dismiss(receiver, animated, std::move(completion), true);
      });
      return;
    }

    std::vector<std::shared_ptr<ViewController>> chain;  // lowest first
    // Everything stacked above the target goes too: if A presents B and B presents C, dismissing
    // from A gives the chain B, C.
    for (auto p = target->presented_; p; p = p->presented_) chain.push_back(p);
    TransitionRecorder::record(TransitionRecord{TransitionRecord::Kind::dismiss, target->className(),
                                                chain.front()->className(), animated, {}});
    for (const auto& p : chain) p->beingDismissed_ = true;
    // The target reappears only when the lowest dismissed controller covered it, mirroring
    // present.
    const bool uncoversTarget = chain.front()->modalPresentationStyle() == ModalPresentationStyle::fullScreen;
    window->beginTransition(animated, [target, chain, uncoversTarget, completion = std::move(completion)] {
      // Top first: C's view is removed and its links cleared before B's.
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const auto& p = *it;
        if (auto view = p->viewIfLoaded()) view->removeFromSuperview();
        p->beingDismissed_ = false;
        p->presented_.reset();
        p->presenting_.reset();
        p->endAppearanceTransition();
      }
      // The loop clears the links of the chain only; the target's own link to the lowest is
      // cleared here.
      target->presented_.reset();
      if (uncoversTarget) target->endAppearanceTransition();
      if (completion) completion();
    });
    // Disappearance starts top first, then the uncovered target starts appearing.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->beginAppearanceTransition(false, animated);
    if (uncoversTarget) target->beginAppearanceTransition(true, animated);
  }
};

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

std::string ViewController::className() const { return "UIViewController"; }

std::shared_ptr<View> ViewController::view() {
  if (!view_) {
    // Holds a strong reference to the controller for the whole load, including viewDidLoad.
    const auto keepAlive = shared_from_this();
    loadView();
    // Covers a loadView override that sets no view: the controller still gets an empty view the
    // size of the main screen before viewDidLoad.
    if (!view_) view_ = std::make_shared<View>(Screen::mainScreen().bounds());
    viewDidLoad();
  }
  return view_;
}

void ViewController::loadView() {
  if (layoutView_) {
    const std::string layoutName = storyboard_ ? storyboard_->name() : std::string("(storyboard)");
    // The scene's one view node is loaded with this controller as owner of its outlets and
    // actions; it must yield exactly one object, and that object a View.
    auto objects = detail::loadLayout(std::span(&*layoutView_, 1), shared_from_this(), layoutName);
    auto view = objects && objects->size() == 1 ? std::dynamic_pointer_cast<View>(objects->front()) : nullptr;
    if (view) {
      view_ = view;
      return;
    }
    // The platform raises here; an empty view keeps the screen usable and the log says why.
    systemLog(LogLevel::warning,
              "Layout " + layoutName + ": the view of " + className() + " could not be made; it gets an empty view");
  }
  view_ = std::make_shared<View>(Screen::mainScreen().bounds());
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  PresentationSteps::present(presentationContext(), controller, animated, std::move(completion));
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  PresentationSteps::dismiss(presentationContext(), animated, std::move(completion));
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
  QOR_DCHECK_ON_MAIN_QUEUE();
  return presentationContext()->presented_;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
  QOR_DCHECK_ON_MAIN_QUEUE();
  return presentationContext()->presenting_.lock();
}

std::shared_ptr<ViewController> ViewController::presentationContext() const {
  auto context = std::const_pointer_cast<ViewController>(
      std::static_pointer_cast<const ViewController>(shared_from_this()));
  while (auto parent = context->parent_.lock()) context = parent;
  return context;
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
  // Ignores null, the controller itself and a current child, so a child is never listed twice.
  if (!child || child.get() == this || child->parent_.lock().get() == this) return;
  // A child of another container is moved here.
  child->removeFromParentViewController();
  child->parent_ = self();
  children_.push_back(child);
}

void ViewController::removeFromParentViewController() {
  auto parent = parent_.lock();
  parent_.reset();
  // Only the containment link: the child's view stays wherever it is.
  if (parent) std::erase_if(parent->children_, [this](const auto& c) { return c.get() == this; });
}

void ViewController::replaceShownChild(const std::shared_ptr<ViewController>& from,
                                       const std::shared_ptr<ViewController>& to) {
  if (from == to) return;
  // Appearing counts as on screen, so a switch during an appearance also gets its calls.
  const bool onScreen = appearance_ == Appearance::appeared || appearance_ == Appearance::appearing;
  if (from) {
    if (onScreen) from->beginAppearanceTransition(false, false);
    // The old view is removed only when it is a subview of this controller's view.
    if (auto view = from->viewIfLoaded(); view && view->superview() == view_) view->removeFromSuperview();
    if (onScreen) from->endAppearanceTransition();
  }
  if (!to) return;
  // Without a loaded view nothing is embedded now.
  if (view_) embedChildView(to);
  // Embedded switches are not animated: each appearance begins and ends at once.
  if (onScreen) {
    to->beginAppearanceTransition(true, false);
    to->endAppearanceTransition();
  }
}

void ViewController::embedChildView(const std::shared_ptr<ViewController>& child) {
  auto view = child->view();
  // Requires view_ to be loaded; the child's view fills the container's bounds and goes on top.
  view->setFrame(view_->bounds());
  view_->addSubview(view);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
  // Starts at the parent, so a navigation controller does not find itself; the nearest enclosing
  // one wins.
  for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
  }
  return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
  for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
    if (auto tab = std::dynamic_pointer_cast<TabBarController>(p)) return tab;
  }
  return nullptr;
}

std::shared_ptr<Window> ViewController::window() const {
  QOR_DCHECK_ON_MAIN_QUEUE();
  auto context = presentationContext();
  // The context is either a window's root or presented by someone; a presented context takes its
  // presenter's window, recursively down the chain.
  if (auto window = context->rootOf_.lock()) return window;
  if (auto presenter = context->presenting_.lock()) return presenter->window();
  return nullptr;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  if (appearing) {
    // A repeated begin in the same direction is ignored, keeping viewWillAppear to one call per
    // appearance.
    if (appearance_ == Appearance::appearing || appearance_ == Appearance::appeared) return;
    appearance_ = Appearance::appearing;
    appearanceAnimated_ = animated;
    // Loads the view, if needed, before viewWillAppear.
    view();
    viewWillAppear(animated);
  } else {
    if (appearance_ == Appearance::disappearing || appearance_ == Appearance::disappeared) return;
    appearance_ = Appearance::disappearing;
    appearanceAnimated_ = animated;
    viewWillDisappear(animated);
  }
  // Children are forwarded after the controller's own call, in both directions.
  for (const auto& child : childrenForAppearance()) child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
  // An end with no begin pending does nothing and is not forwarded; viewDidAppear receives the
  // animated flag of the begin.
  if (appearance_ == Appearance::appearing) {
    appearance_ = Appearance::appeared;
    viewDidAppear(appearanceAnimated_);
  } else if (appearance_ == Appearance::disappearing) {
    appearance_ = Appearance::disappeared;
    viewDidDisappear(appearanceAnimated_);
  } else {
    return;
  }
  for (const auto& child : childrenForAppearance()) child->endAppearanceTransition();
}

bool ViewController::setValueForKey(std::string_view key, const Json& value) {
  if (key == "title") {
    // A non-string title is refused and the old title kept.
    if (!value.is_string()) return false;
    title_ = value.get<std::string>();
    return true;
  }
  if (key == "modalPresentationStyle") {
    auto style = styleFromName(value);
    if (style) modalPresentationStyle_ = *style;
    // An unknown style name returns false and leaves the style as it was.
    return style.has_value();
  }
  return Responder::setValueForKey(key, value);
}

}  // namespace platform
