/*
 * Keeps the navigation stack as the container's child controllers, with the last one on top. Each
 * change records the old top, rewrites the children, then passes the old and new top to
 * replaceShownChild. The view embeds only the top child when it first loads, and appearance calls
 * go only to that child.
 */
#include "qor/platform/ui/NavigationController.h"

#include "qor/platform/ui/View.h"

namespace platform::inline qor_v2 {

std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root) {
  auto controller = std::make_shared<NavigationController>();
  if (root) controller->setViewControllers({root});
  return controller;
}

std::string NavigationController::className() const { return "UINavigationController"; }

void NavigationController::setViewControllers(const std::vector<std::shared_ptr<ViewController>>& controllers) {
  const auto oldTop = topViewController();
  // This is taken by value because removing each child changes the live list, so the loop runs
  // over a copy.
  const auto current = childViewControllers();
  for (const auto& child : current) child->removeFromParentViewController();
  for (const auto& child : controllers) addChildViewController(child);
  // Either side may be null: oldTop when the stack was empty, and the new top when the new list is
  // empty.
  replaceShownChild(oldTop, topViewController());
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool) {
  // A null controller is ignored and the stack is left unchanged; the animated flag is never read.
  if (!controller) return;
  const auto oldTop = topViewController();
  addChildViewController(controller);
  replaceShownChild(oldTop, controller);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool) {
  // The root always stays: with fewer than two children nothing is popped.
  if (childViewControllers().size() < 2) return nullptr;
  auto popped = topViewController();
  // The controller is removed first so that topViewController now returns the one below it.
  popped->removeFromParentViewController();
  replaceShownChild(popped, topViewController());
  return popped;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
  const auto& stack = childViewControllers();
  return stack.empty() ? nullptr : stack.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
  if (auto presented = presentedViewController()) return presented;
  return topViewController();
}

void NavigationController::loadView() {
  // The base runs first and makes the container's own view, into which the top child's view is
  // then embedded.
  ViewController::loadView();
  if (auto top = topViewController()) embedChildView(top);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::childrenForAppearance() const {
  if (auto top = topViewController()) return {top};
  return {};
}

}  // namespace platform
