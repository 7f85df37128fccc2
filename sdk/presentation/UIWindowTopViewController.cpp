/*
 * Finds the controller the user currently sees by walking down from the key window's root, then
 * tests its type for the SDK's screens and for alerts. Nothing is stored between calls.
 */
#include "qor/sdk/presentation/UIWindowTopViewController.h"

#include "qor/platform/ui/AlertController.h"
#include "qor/platform/ui/Application.h"
#include "qor/platform/ui/NavigationController.h"
#include "qor/platform/ui/TabBarController.h"
#include "qor/platform/ui/Window.h"
#include "qor/ui/biometric/QORBiometricAuthViewController.h"
#include "qor/ui/confirm/QORCommitAuthViewController.h"
#include "qor/ui/pin/QORPinViewController.h"

namespace qor::inline v2 {

std::shared_ptr<platform::ViewController> topViewController() {
  auto window = platform::Application::shared().keyWindow();
  auto controller = window ? window->rootViewController() : nullptr;
  while (controller) {
    // Presentation is checked before containers, so a modal shown over a navigation or tab
    // container wins over that container's visible child.
    if (auto presented = controller->presentedViewController()) {
      controller = presented;
    } else if (auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(controller)) {
      controller = navigation->visibleViewController();
    } else if (auto tabs = std::dynamic_pointer_cast<platform::TabBarController>(controller)) {
      controller = tabs->selectedViewController();
    } else {
      break;
    }
  }
  return controller;
}

bool isQORViewControllerActive() {
  // Only the top is tested, so one of these screens lying under an alert gives false.
  auto top = topViewController();
  return std::dynamic_pointer_cast<QORCommitAuthViewController>(top) ||
         std::dynamic_pointer_cast<QORBiometricAuthViewController>(top) ||
         std::dynamic_pointer_cast<QORPinViewController>(top);
}

bool isAlertControllerActive() { return std::dynamic_pointer_cast<platform::AlertController>(topViewController()) != nullptr; }

}  // namespace qor
