/*
 * Simulates touches on the headless screen. tap checks its rules in a fixed order, reports the
 * first one that fails, and otherwise sends the control's events. presentedChain walks from the
 * window's root controller through each presented controller, and the title lookups build on it
 * through the key window. HeadlessWindow installs a root controller in a new key window and hides
 * that window again when it is destroyed.
 */
#include "qor/platform/ui/Interaction.h"

#include "qor/platform/Queue.h"
#include "qor/platform/ui/Application.h"
#include "qor/platform/ui/Button.h"
#include "qor/platform/ui/Control.h"
#include "qor/platform/ui/Window.h"

namespace platform::inline qor_v2 {

const char* tapResultName(TapResult result) {
  switch (result) {
    case TapResult::delivered: return "delivered";
    case TapResult::notFound: return "not found";
    case TapResult::notInWindow: return "not in a window";
    case TapResult::inTransition: return "in a transition";
    case TapResult::hidden: return "hidden";
    case TapResult::userInteractionDisabled: return "takes no touches";
    case TapResult::disabled: return "disabled";
    case TapResult::covered: return "covered";
  }
  return "?";
}

TapResult tap(const std::shared_ptr<Control>& control) {
  // The order matters: a control that is both hidden and disabled reports hidden, not disabled.
  if (!control) return TapResult::notFound;
  auto window = control->window();
  if (!window) return TapResult::notInWindow;
  if (window->isTransitionInProgress()) return TapResult::inTransition;
  for (std::shared_ptr<View> v = control; v; v = v->superview()) {
    if (v->isHidden()) return TapResult::hidden;
  }
  for (std::shared_ptr<View> v = control; v; v = v->superview()) {
    if (!v->isUserInteractionEnabled()) return TapResult::userInteractionDisabled;
  }
  if (!control->isEnabled()) return TapResult::disabled;
  const auto chain = presentedChain(window);
  // With only the root controller, nothing covers the control. Otherwise the control must lie
  // inside the top controller's loaded view, and a top view that is not loaded counts as covering
  // it.
  if (chain.size() > 1) {
    auto topView = chain.back()->viewIfLoaded();
    if (!topView || !control->isDescendantOfView(topView.get())) return TapResult::covered;
  }
  control->sendActionsForControlEvents(kControlEventTouchDown);
  // Sent in one call, so an action added for both touch-up-inside and the primary event runs once,
  // not twice.
  control->sendActionsForControlEvents(kControlEventTouchUpInside | kControlEventPrimaryActionTriggered);
  return TapResult::delivered;
}

std::shared_ptr<Button> findButtonWithTitle(const std::shared_ptr<View>& root, std::string_view title) {
  for (const auto& button : findViews<Button>(root)) {
    if (button->currentTitle() == title) return button;
  }
  return nullptr;
}

std::vector<std::shared_ptr<ViewController>> presentedChain(const std::shared_ptr<Window>& window) {
  std::vector<std::shared_ptr<ViewController>> chain;
  if (!window) return chain;
  for (auto c = window->rootViewController(); c; c = c->presentedViewController()) chain.push_back(c);
  return chain;
}

std::shared_ptr<ViewController> topPresentedViewController() {
  auto chain = presentedChain(Application::shared().keyWindow());
  return chain.empty() ? nullptr : chain.back();
}

TapResult tapButtonWithTitle(std::string_view title) {
  auto top = topPresentedViewController();
  if (!top) return TapResult::notFound;
  // A title found nowhere gives a null button, which tap reports as notFound.
  return tap(findButtonWithTitle(top->view(), title));
}

HeadlessWindow::HeadlessWindow(std::shared_ptr<ViewController> root)
    : root_(root ? std::move(root) : std::make_shared<ViewController>()), window_(std::make_shared<Window>()) {
  window_->setRootViewController(root_);
  window_->makeKeyAndVisible();
}

HeadlessWindow::~HeadlessWindow() { window_->setHidden(true); }

bool HeadlessWindow::settle(Duration timeout) const {
  return MainQueue::shared()->runUntil([this] { return !window_->isTransitionInProgress(); }, timeout);
}

}  // namespace platform
