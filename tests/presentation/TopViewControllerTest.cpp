/*
 * Checks the helpers that find the controller on top of the key window. qor::topViewController
 * follows presented controllers, the visible controller of a navigation stack and the selected
 * tab, and returns null when a step has nothing to show. isAlertControllerActive reports whether
 * that top controller is an alert, and isQORViewControllerActive whether it is a PIN, biometric or
 * confirm screen. Each case builds a HeadlessWindow, presents without animation and waits for
 * transitions to settle before asking, since the helpers read the live window rather than any
 * argument.
 */
#include <gtest/gtest.h>

#include <functional>

#include "qor/platform/Clock.h"
#include "qor/platform/ui/AlertController.h"
#include "qor/platform/ui/Interaction.h"
#include "qor/platform/ui/NavigationController.h"
#include "qor/platform/ui/TabBarController.h"
#include "qor/platform/ui/Window.h"
#include "qor/sdk/presentation/UIWindowTopViewController.h"
#include "qor/ui/biometric/QORBiometricAuthViewController.h"
#include "qor/ui/confirm/QORCommitAuthViewController.h"
#include "qor/ui/data/QORAuthData.h"
#include "qor/ui/pin/QORPinViewController.h"

using platform::HeadlessWindow;
using platform::NavigationController;
using platform::TabBarController;
using platform::ViewController;

namespace {

// A bare controller whose className() is the string it was given, so a test can pose as a class by
// name, such as the host name used in the second test, without building the real controller.
class Named : public ViewController {
 public:
  explicit Named(std::string name) : name_(std::move(name)) {}
  std::string className() const override { return name_; }

 private:
  std::string name_;
};

std::shared_ptr<ViewController> named(const std::string& name) { return std::make_shared<Named>(name); }

// An alert with a single OK action, used as the thing placed on top of another screen.
std::shared_ptr<platform::AlertController> alert() {
  auto a = platform::AlertController::alertControllerWithTitle("Alert", std::nullopt, platform::AlertControllerStyle::alert);
  a->addAction(platform::AlertAction::actionWithTitle("OK", platform::AlertActionStyle::defaultStyle));
  return a;
}

// Builds a tab controller and selects a tab by index; the first case passing 1 selects the second
// child.
std::shared_ptr<TabBarController> tabs(const std::vector<std::shared_ptr<ViewController>>& children, size_t selected = 0) {
  auto t = std::make_shared<TabBarController>();
  t->setViewControllers(children);
  t->setSelectedIndex(selected);
  return t;
}

class TopViewController : public testing::Test {
 protected:
  // Presents `controller` from `presenter`, not animated, and lets it end.
  static void present(const HeadlessWindow& screen, const std::shared_ptr<ViewController>& presenter,
                      const std::shared_ptr<ViewController>& controller) {
    presenter->presentViewController(controller, false);
    // A failed ASSERT inside this helper returns only from the helper, so the calling case keeps
    // running after a transition that did not settle.
    ASSERT_TRUE(screen.settle());
  }

  platform::VirtualTime time_;
};

TEST_F(TopViewController, TheWalkGoesThroughPresentationsAndContainersToWhatIsShown) {
  // Each row builds its own window through the out-parameter and returns the controller the walk
  // must reach.
  struct Case {
    const char* name;
    // Builds the screen and answers the controller expected on top (nullptr for none).
    std::function<std::shared_ptr<ViewController>(std::unique_ptr<HeadlessWindow>&)> build;
    bool alertOnTop;
  };
  const Case cases[] = {
      {"a plain root", [](auto& screen) {
         auto root = named("Root");
         // The window belongs to the loop's unique_ptr, so it lives only for this row and is
         // destroyed before the next row builds its own.
         screen = std::make_unique<HeadlessWindow>(root);
         return root;
       }, false},
      {"a navigation root whose visible controller presents an alert", [](auto& screen) {
         auto inner = named("Inner");
         auto nav = NavigationController::create(named("First"));
         // Pushing "Inner" makes it the stack's visible controller, and the alert is presented
         // from it rather than from the navigation controller, so the walk must go through the
         // stack before following the presentation.
         nav->pushViewController(inner, false);
         screen = std::make_unique<HeadlessWindow>(nav);
         auto a = alert();
         present(*screen, inner, a);
         // Cast so every lambda in the table returns the same pointer type.
         return std::static_pointer_cast<ViewController>(a);
       }, true},
      {"tabs holding a navigation stack", [](auto& screen) {
         auto deep = named("Deep");
         auto nav = NavigationController::create(named("Top"));
         nav->pushViewController(deep, false);
         // Index 1 selects the navigation stack, whose pushed "Deep" is visible; "Other" at index
         // 0 is never reached.
         screen = std::make_unique<HeadlessWindow>(tabs({named("Other"), nav}, 1));
         return deep;
       }, false},
      {"a presented navigation stack over the root", [](auto& screen) {
         auto shown = named("Shown");
         screen = std::make_unique<HeadlessWindow>(named("Root"));
         // The stack is presented from the root, so the walk follows the presentation and then
         // enters the stack to reach "Shown".
         present(*screen, screen->root(), NavigationController::create(shown));
         return shown;
       }, false},
      {"an empty navigation root shows nothing", [](auto& screen) {
         screen = std::make_unique<HeadlessWindow>(NavigationController::create());
         return std::shared_ptr<ViewController>();
       }, false},
      {"tabs without tabs show nothing", [](auto& screen) {
         screen = std::make_unique<HeadlessWindow>(tabs({}));
         return std::shared_ptr<ViewController>();
       }, false},
      {"an empty navigation stack inside tabs shows nothing", [](auto& screen) {
         screen = std::make_unique<HeadlessWindow>(tabs({NavigationController::create()}));
         return std::shared_ptr<ViewController>();
       }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<HeadlessWindow> screen;
    const auto expected = c.build(screen);
    EXPECT_EQ(qor::topViewController(), expected);
    EXPECT_EQ(qor::isAlertControllerActive(), c.alertOnTop);
    // None of these controllers is an authorization screen, so this stays false even when an alert
    // is on top.
    EXPECT_FALSE(qor::isQORViewControllerActive());
  }
  // Without a key window, or without a root.
  EXPECT_EQ(qor::topViewController(), nullptr);
  // The last row's window was destroyed at the end of its iteration, so there is no key window
  // left and both helpers answer null or false.
  EXPECT_FALSE(qor::isAlertControllerActive());
  // A window whose root is cleared after construction, so the walk has no starting point even
  // though a key window exists.
  HeadlessWindow rootless;
  rootless.window()->setRootViewController(nullptr);
  EXPECT_EQ(qor::topViewController(), nullptr);
  EXPECT_FALSE(qor::isAlertControllerActive());
  EXPECT_FALSE(qor::isQORViewControllerActive());
}

TEST_F(TopViewController, OnlyTheThreeAuthorizationScreensOnTopCountAsActive) {
  auto data = qor::QORAuthData::create();
  // All three screens are built with null theme arguments and share one auth data object.
  const std::vector<std::pair<const char*, std::shared_ptr<ViewController>>> screens = {
      {"PIN", qor::QORPinViewController::controllerWithTheme(nullptr, nullptr, false, data)},
      {"biometric", qor::QORBiometricAuthViewController::controllerWithTheme(nullptr, nullptr, data)},
      {"confirm", qor::QORCommitAuthViewController::controllerWithTheme(nullptr, nullptr, data)},
  };
  for (const auto& [name, authScreen] : screens) {
    SCOPED_TRACE(name);
    ASSERT_NE(authScreen, nullptr);
    // Only named like the host class; presented alone it must not count as active, so matching the
    // host's name is not enough.
    auto host = named("QORAuthViewController");
    HeadlessWindow screen(named("App"));
    present(screen, screen.root(), host);
    EXPECT_FALSE(qor::isQORViewControllerActive()) << "the host itself";
    // Presented from the host, the authorization screen becomes the top controller and counts as
    // active.
    present(screen, host, authScreen);
    EXPECT_TRUE(qor::isQORViewControllerActive());
    auto a = alert();
    // Once an alert covers the authorization screen, the top controller is the alert, so only the
    // alert check holds.
    present(screen, authScreen, a);
    EXPECT_FALSE(qor::isQORViewControllerActive()) << "an alert over it";
    EXPECT_TRUE(qor::isAlertControllerActive());
  }
}

}  // namespace
