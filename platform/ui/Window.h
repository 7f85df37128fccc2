// A window: the root of a view tree, holding the root view controller, whose view fills it, and the
// views of the controllers presented over it, on top in order. The application keeps every visible
// window; the key window is the one that last called makeKeyAndVisible. Hiding a window takes it out
// of the application (the key window is then the last visible one, or none).
//
// A window also runs the transitions of its controllers, one at a time (see ViewController.h).
//
// Main queue only (checked in Debug builds).
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "qor/platform/QORPlatformExport.h"
#include "qor/platform/ui/View.h"
#include "qor/platform/ui/ViewController.h"

namespace platform::inline qor_v2 {

class QOR_PLATFORM_EXPORT Window : public View {
 public:
  // A window of the main screen's size.
  Window();
  explicit Window(const Rect& frame) : View(frame) {}
  ~Window() override;
  std::string className() const override;

  std::shared_ptr<ViewController> rootViewController() const;
  // The root's view fills the window; the old root leaves (and disappears when the window is shown).
  void setRootViewController(std::shared_ptr<ViewController> controller);

  void makeKeyAndVisible();
  bool isKeyWindow() const;
  void setHidden(bool hidden) override;

  bool isTransitionInProgress() const;

 private:
  friend struct PresentationSteps;
  // Ends the transition after its duration; `end` runs on the main queue, then the dismissals asked
  // for meanwhile, one at a time (one that starts a transition leaves the rest for its end).
  void beginTransition(bool animated, std::function<void()> end);
  void deferDismissal(std::function<void()> dismissal);
  void runDeferredDismissals();

  std::shared_ptr<ViewController> root_;
  std::function<void()> transitionEnd_;
  std::deque<std::function<void()>> deferredDismissals_;
};

}  // namespace platform
