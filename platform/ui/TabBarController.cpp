/*
 * Keeps the tabs as the container's child controllers and shows only the selected one: switching
 * goes through replaceShownChild, and only the selected child receives forwarded appearance calls.
 */
#include "qor/platform/ui/TabBarController.h"

#include <algorithm>

#include "qor/platform/ui/View.h"

namespace platform::inline qor_v2 {

std::string TabBarController::className() const { return "UITabBarController"; }

void TabBarController::setViewControllers(const std::vector<std::shared_ptr<ViewController>>& controllers) {
  const auto oldSelected = selectedViewController();
  // A copy: each removeFromParentViewController erases from the very list being walked.
  const auto current = childViewControllers();
  for (const auto& child : current) child->removeFromParentViewController();
  // A controller listed twice is added once, since adding a current child is ignored.
  for (const auto& child : controllers) addChildViewController(child);
  selectedIndex_ = 0;
  // When the old and new first tab are the same controller, nothing is replaced.
  replaceShownChild(oldSelected, selectedViewController());
}

void TabBarController::setSelectedIndex(size_t index) {
  if (index >= childViewControllers().size()) return;
  const auto oldSelected = selectedViewController();
  selectedIndex_ = index;
  replaceShownChild(oldSelected, selectedViewController());
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
  const auto& tabs = childViewControllers();
  return selectedIndex_ < tabs.size() ? tabs[selectedIndex_] : nullptr;
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& controller) {
  const auto& tabs = childViewControllers();
  auto it = std::find(tabs.begin(), tabs.end(), controller);
  if (it != tabs.end()) setSelectedIndex(size_t(it - tabs.begin()));
}

void TabBarController::loadView() {
  ViewController::loadView();
  // Catches a selection made before the view existed, which replaceShownChild could not embed.
  if (auto selected = selectedViewController()) embedChildView(selected);
}

std::vector<std::shared_ptr<ViewController>> TabBarController::childrenForAppearance() const {
  if (auto selected = selectedViewController()) return {selected};
  return {};
}

}  // namespace platform
