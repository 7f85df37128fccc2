/*
 * Keeps the app's window list and key window, and moves the app's state through the life-cycle
 * calls, each of which posts its notification by name. Windows join or leave the list only through
 * show and hide, which Window calls.
 */
#include "qor/platform/ui/Application.h"

#include <algorithm>

#include "qor/platform/ui/NotificationCenter.h"
#include "qor/platform/ui/Window.h"

namespace platform::inline qor_v2 {

Application& Application::shared() {
  static auto* application = new Application;
  return *application;
}

void Application::show(const std::shared_ptr<Window>& window, bool makeKey) {
  // A window shown twice stays in the list once, and the first window shown becomes key whenever
  // no key window is alive.
  if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) windows_.push_back(window);
  if (makeKey || keyWindow_.expired()) keyWindow_ = window;
}

void Application::hide(const Window* window) {
  std::erase_if(windows_, [window](const auto& w) { return w.get() == window; });
  if (keyWindow_.lock().get() == window) {
    keyWindow_.reset();
    // Hiding the key window hands the key role to the most recently added window that is left.
    if (!windows_.empty()) keyWindow_ = windows_.back();
  }
}

void Application::post(const char* name) { NotificationCenter::defaultCenter()->postNotificationName(name); }

void Application::willResignActive() {
  state_ = ApplicationState::inactive;
  post(ApplicationWillResignActiveNotification);
}

void Application::didEnterBackground() {
  state_ = ApplicationState::background;
  post(ApplicationDidEnterBackgroundNotification);
}

void Application::willEnterForeground() {
  state_ = ApplicationState::inactive;
  post(ApplicationWillEnterForegroundNotification);
}

void Application::didBecomeActive() {
  state_ = ApplicationState::active;
  post(ApplicationDidBecomeActiveNotification);
}

}  // namespace platform
