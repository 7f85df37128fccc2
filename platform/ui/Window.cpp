/*
 * Ties a window to its root view controller, to the application's list of shown windows, and to
 * the single transition its controllers may run at a time. Root and visibility changes pair each
 * appearance begin with its end at once, unanimated. A pending transition end is kept in
 * transitionEnd_, and its presence is what isTransitionInProgress reports; once the end has run,
 * queued dismissals run in order.
 */
#include "qor/platform/ui/Window.h"

#include <algorithm>

#include "qor/platform/Queue.h"
#include "qor/platform/SequenceChecker.h"
#include "qor/platform/ui/Application.h"
#include "qor/platform/ui/Screen.h"

namespace platform::inline qor_v2 {

Window::Window() : View(Screen::mainScreen().bounds()) {}

Window::~Window() = default;

std::string Window::className() const { return "UIWindow"; }

std::shared_ptr<ViewController> Window::rootViewController() const {
  QOR_DCHECK_ON_MAIN_QUEUE();
  return root_;
}

bool Window::isTransitionInProgress() const {
  QOR_DCHECK_ON_MAIN_QUEUE();
  return static_cast<bool>(transitionEnd_);
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  // Setting the current root again would remove it and add it back with a leave and an enter;
  // returning here leaves its appearance unchanged.
  if (controller == root_) return;
  const auto& shownWindows = Application::shared().windows();
  // Appearance calls are made only when the application lists this window as shown, so a hidden
  // window swaps roots silently.
  const bool shown = std::any_of(shownWindows.begin(), shownWindows.end(), [this](const auto& w) { return w.get() == this; });
  if (auto old = std::exchange(root_, controller)) {
    old->rootOf_.reset();
    // The old root's view is removed only while this window is still its superview.
    if (auto view = old->viewIfLoaded(); view && view->superview().get() == this) view->removeFromSuperview();
    if (shown) {
      old->beginAppearanceTransition(false, false);
      old->endAppearanceTransition();
    }
  }
  if (!controller) return;
  controller->rootOf_ = std::static_pointer_cast<Window>(shared_from_this());
  auto view = controller->view();
  view->setFrame(bounds());
  // Index 0 keeps the root's view under the views of the controllers presented over it.
  insertSubview(view, 0);
  if (shown) {
    controller->beginAppearanceTransition(true, false);
    controller->endAppearanceTransition();
  }
}

void Window::makeKeyAndVisible() {
  QOR_DCHECK_ON_MAIN_QUEUE();
  View::setHidden(false);
  Application::shared().show(std::static_pointer_cast<Window>(shared_from_this()), true);
  layoutIfNeeded();
  if (root_) {
    root_->beginAppearanceTransition(true, false);
    root_->endAppearanceTransition();
  }
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

void Window::setHidden(bool hidden) {
  QOR_DCHECK_ON_MAIN_QUEUE();
  View::setHidden(hidden);
  if (hidden) {
    Application::shared().hide(this);
  } else {
    Application::shared().show(std::static_pointer_cast<Window>(shared_from_this()), false);
  }
  if (root_) {
    root_->beginAppearanceTransition(!hidden, false);
    root_->endAppearanceTransition();
  }
}

void Window::beginTransition(bool animated, std::function<void()> end) {
  transitionEnd_ = std::move(end);
  const std::weak_ptr<Window> weak = std::static_pointer_cast<Window>(shared_from_this());
  auto finish = [](const std::shared_ptr<Window>& window) {
    // Taken out first: the completion may start the next transition.
    if (auto done = std::exchange(window->transitionEnd_, {})) done();
    // Runs after the end, so each waiting dismissal sees the transition as finished.
    window->runDeferredDismissals();
  };
  if (animated) {
    MainQueue::shared()->postAfterFor(kAnimatedTransitionDuration, weak, finish);
  } else {
    MainQueue::shared()->postFor(weak, finish);
  }
}

void Window::deferDismissal(std::function<void()> dismissal) { deferredDismissals_.push_back(std::move(dismissal)); }

void Window::runDeferredDismissals() {
  // Keeps the window alive while dismissals run, since one may drop the last other reference to
  // it.
  const auto keep = shared_from_this();
  // Stops as soon as a dismissal starts a transition; the rest stay queued, in order, for that
  // transition's end.
  while (!isTransitionInProgress() && !deferredDismissals_.empty()) {
    auto next = std::move(deferredDismissals_.front());
    deferredDismissals_.pop_front();
    next();
  }
}

}  // namespace platform
