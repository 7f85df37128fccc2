/*
 * Drives the UI through the same entry points a person would use. tap and tapButtonWithTitle
 * return a TapResult saying why a touch did or did not reach a control, renderScreen and
 * renderView turn what is visible into text, and recording controllers log appearance callbacks
 * for the container tests. Most tests open a HeadlessWindow, which becomes the key window.
 * Presentations and dismissals are checked only after screen.settle() has returned true, and an
 * alert action's handler runs only once that settling has finished the dismissal.
 */
#include <gtest/gtest.h>

#include "qor/platform/devices/SimulatedBiometrics.h"
#include "qor/platform/ui/ActivityIndicatorView.h"
#include "qor/platform/ui/AlertController.h"
#include "qor/platform/ui/Application.h"
#include "qor/platform/ui/Button.h"
#include "qor/platform/ui/ImageView.h"
#include "qor/platform/ui/Interaction.h"
#include "qor/platform/ui/Label.h"
#include "qor/platform/ui/NavigationController.h"
#include "qor/platform/ui/ScreenText.h"
#include "qor/platform/ui/StackView.h"
#include "qor/platform/ui/TabBarController.h"
#include "qor/platform/ui/Window.h"
#include "tests/theme/ImageFixtures.h"
#include "tests/ui/UiTestSupport.h"

using platform::Button;
using platform::HeadlessWindow;
using platform::TapResult;
using platform::View;
using platform::ViewController;

namespace {

class Interaction : public qortest::VirtualTimeTest {};

TEST_F(Interaction, ATapReachesOnlyAControlThatAPersonCouldTouch) {
  struct Case {
    const char* what;
    std::function<void(View& outer, Button& button)> change;
    TapResult result;
  };
  // Where several reasons apply, the expected result shows precedence: a hidden button reports
  // hidden even when it is also disabled.
  const Case cases[] = {
      {"visible and enabled", [](View&, Button&) {}, TapResult::delivered},
      {"hidden", [](View&, Button& b) { b.setHidden(true); }, TapResult::hidden},
      {"inside a hidden view", [](View& o, Button&) { o.setHidden(true); }, TapResult::hidden},
      {"disabled", [](View&, Button& b) { b.setEnabled(false); }, TapResult::disabled},
      {"takes no touches", [](View&, Button& b) { b.setUserInteractionEnabled(false); }, TapResult::userInteractionDisabled},
      {"inside a view that takes none", [](View& o, Button&) { o.setUserInteractionEnabled(false); },
       TapResult::userInteractionDisabled},
      {"hidden and disabled", [](View&, Button& b) { b.setHidden(true), b.setEnabled(false); }, TapResult::hidden},
      {"out of the window", [](View&, Button& b) { b.removeFromSuperview(); }, TapResult::notInWindow},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh window and tree so that one case's change cannot leak into the next.
    // The tap counter confirms that the action fires exactly once when the result is delivered and
    // never otherwise.
    HeadlessWindow screen;
    auto outer = std::make_shared<View>();
    auto button = std::make_shared<Button>();
    int taps = 0;
    button->addAction([&](platform::Control&) { ++taps; }, platform::kControlEventTouchUpInside);
    screen.root()->view()->addSubview(outer);
    outer->addSubview(button);
    // The change is applied after the button is already in the window, so removing it from outer
    // is what makes the tap report notInWindow.
    c.change(*outer, *button);
    EXPECT_EQ(platform::tap(button), c.result) << c.what;
    EXPECT_EQ(taps, c.result == TapResult::delivered ? 1 : 0) << c.what;
  }
  // A label takes no touches, so neither does a button put inside one.
  HeadlessWindow screen;
  auto label = std::make_shared<platform::Label>();
  auto button = std::make_shared<Button>();
  screen.root()->view()->addSubview(label);
  label->addSubview(button);
  EXPECT_EQ(platform::tap(button), TapResult::userInteractionDisabled);
  // A null control is reported as notFound rather than rejected in any other way.
  EXPECT_EQ(platform::tap(nullptr), TapResult::notFound);
}

TEST_F(Interaction, AnAlertTakesTheTouchesAndCallsItsHandlerOnceDismissed) {
  HeadlessWindow screen;
  auto pay = std::make_shared<Button>();
  pay->setTitle("Pay");
  screen.root()->view()->addSubview(pay);
  std::vector<std::string> seen;
  auto alert = platform::AlertController::alertControllerWithTitle("Session", "Expired", platform::AlertControllerStyle::alert);
  alert->addAction(platform::AlertAction::actionWithTitle("Retry", platform::AlertActionStyle::defaultStyle,
                                                          [&](const auto& action) {
                                                            // The handler checks that nothing is presented any
                                                            // more when it runs, which proves it runs only after
                                                            // the alert's dismissal has completed.
                                                            seen.push_back(*action->title());
                                                            EXPECT_EQ(screen.root()->presentedViewController(), nullptr);
                                                          }));
  auto later = platform::AlertAction::actionWithTitle("Later", platform::AlertActionStyle::cancel);
  alert->addAction(later);
  // The action is disabled after it is added, and the tap below still sees that change.
  later->setEnabled(false);
  screen.root()->presentViewController(alert, true);
  ASSERT_TRUE(screen.settle());

  // The button is present and enabled, but the alert over it takes the touch.
  EXPECT_EQ(platform::tap(pay), TapResult::covered);
  EXPECT_EQ(platform::tapButtonWithTitle("Later"), TapResult::disabled);
  // The search by title looks only at the topmost presented controller, so the Pay button beneath
  // the alert is not found.
  EXPECT_EQ(platform::tapButtonWithTitle("Pay"), TapResult::notFound) << "not on the alert";
  EXPECT_EQ(platform::tapButtonWithTitle("Retry"), TapResult::delivered);
  // The tap is delivered but the handler has not run yet; the second settle finishes the
  // dismissal, and the handler then runs exactly once.
  EXPECT_TRUE(seen.empty()) << "the handler waits for the dismissal";
  ASSERT_TRUE(screen.settle());
  EXPECT_EQ(seen, (std::vector<std::string>{"Retry"}));
}

TEST_F(Interaction, TheScreenRendersWhatAPersonSeesOnTheKeyWindow) {
  // Biometric prompt state is reset at both ends so that a prompt left open by another test does
  // not appear in this rendering and this one does not leak out.
  platform::SimulatedBiometrics::reset();
  HeadlessWindow screen;
  auto root = screen.root()->view();
  auto title = std::make_shared<platform::Label>();
  title->setText("Hi there,\ncould you please yuvo this?");
  auto card = std::make_shared<View>();
  auto header = std::make_shared<platform::Label>();
  header->setText("Payment");
  auto hidden = std::make_shared<platform::Label>();
  hidden->setText("secret");
  hidden->setHidden(true);
  auto logo = std::make_shared<platform::ImageView>(platform::Image::imageWithData(qortest::pngHeader(400, 100)));
  auto confirm = std::make_shared<Button>();
  confirm->setTitle("Confirm");
  auto cancel = std::make_shared<Button>();
  cancel->setTitle("Cancel");
  cancel->setEnabled(false);
  auto spinner = std::make_shared<platform::ActivityIndicatorView>();
  // Output follows subview order, one line per visible item. The empty card adds no line of its
  // own, the hidden label inside the header is skipped, the spinner renders nothing, a disabled
  // button gets "(disabled)", and the image shows its pixel size.
  for (const auto& v : std::vector<std::shared_ptr<View>>{title, card, confirm, cancel, spinner}) root->addSubview(v);
  card->addSubview(header);
  header->addSubview(hidden);
  card->addSubview(logo);

  // A newline inside a label's text is written escaped, as \n within the quotes, so each label
  // stays on one line.
  EXPECT_EQ(platform::renderScreen(),
            "== UIViewController ==\n"
            "\"Hi there,\\ncould you please yuvo this?\"\n"
            "\"Payment\"\n"
            "<image 400x100>\n"
            "[Confirm]\n"
            "[Cancel] (disabled)\n");
  // Rendering a subtree gives the same lines without the controller heading.
  EXPECT_EQ(platform::renderView(card), "\"Payment\"\n<image 400x100>\n");

  // A full-screen controller hides what is below; an alert over it leaves it in view.
  auto pin = std::make_shared<ViewController>();
  // A full-screen presentation hides the root's content, so the next rendering starts with the pin
  // controller's [7]. The alert presented over it leaves it in view and adds its own section.
  pin->setModalPresentationStyle(platform::ModalPresentationStyle::fullScreen);
  auto digit = std::make_shared<Button>();
  digit->setTitle("7");
  pin->view()->addSubview(digit);
  screen.root()->presentViewController(pin, false);
  ASSERT_TRUE(screen.settle());
  auto alert = platform::AlertController::alertControllerWithTitle("Title", std::nullopt, platform::AlertControllerStyle::alert);
  alert->addAction(platform::AlertAction::actionWithTitle("OK", platform::AlertActionStyle::defaultStyle));
  pin->presentViewController(alert, false);
  ASSERT_TRUE(screen.settle());
  auto context = platform::LAContext::create();
  context->setLocalizedFallbackTitle("Authenticate with PIN");
  // Starting a biometric evaluation adds a prompt section listing the reason, the fallback title
  // and a Cancel button; the empty completion is never checked.
  context->evaluatePolicy(platform::LAPolicy::deviceOwnerAuthenticationWithBiometrics, "Approve the payment",
                          [](bool, const auto&) {});
  EXPECT_EQ(platform::renderScreen(),
            "== UIViewController ==\n"
            "[7]\n"
            "== UIAlertController ==\n"
            "\"Title\"\n"
            "[OK]\n"
            "== biometric prompt ==\n"
            "\"Approve the payment\"\n"
            "[Authenticate with PIN]\n"
            "[Cancel]\n");
  platform::SimulatedBiometrics::reset();
}

TEST_F(Interaction, AHorizontalStackShowsItsRowOnOneLineAndLaysItOutInEqualShares) {
  auto label = [](const char* text) {
    auto l = std::make_shared<platform::Label>();
    l->setText(text);
    return l;
  };
  auto key = [](const char* title) {
    auto b = std::make_shared<Button>();
    b->setTitle(title);
    return b;
  };
  auto row = std::make_shared<platform::StackView>(platform::Rect::make(0, 0, 100, 40));
  row->setSpacing(5);
  auto hidden = label("secret");
  hidden->setHidden(true);
  auto nested = std::make_shared<View>();  // shows nothing itself; its button still belongs to the row
  nested->addSubview(key("2"));
  // The subview indices used below are 0 for key 1, 1 for the hidden label, 2 for nested and 3 for
  // the "_" label.
  for (const auto& v : std::vector<std::shared_ptr<View>>{key("1"), hidden, nested, label("_")}) row->addSubview(v);
  auto root = std::make_shared<View>();
  root->addSubview(label("PIN"));
  root->addSubview(row);
  // A horizontal stack puts its visible items on one line separated by two spaces, and the button
  // inside nested counts as one of them.
  EXPECT_EQ(platform::renderView(root), "\"PIN\"\n[1]  [2]  \"_\"\n");

  // The hidden label takes no share: three visible items in width 100 with two gaps of 5 get
  // (100-2*5)/3 = 30 each, at x 0, 35 and 70.
  row->layoutIfNeeded();
  EXPECT_EQ(row->subviews()[0]->frame(), platform::Rect::make(0, 0, 30, 40));
  EXPECT_EQ(row->subviews()[2]->frame(), platform::Rect::make(35, 0, 30, 40));
  EXPECT_EQ(row->subviews()[3]->frame(), platform::Rect::make(70, 0, 30, 40));

  // A row with nothing to show renders nothing; a vertical stack renders like any view.
  for (const auto& v : row->subviews()) v->setHidden(true);
  // The empty row produces no line at all rather than a blank one.
  EXPECT_EQ(platform::renderView(root), "\"PIN\"\n");
  auto column = std::make_shared<platform::StackView>();
  // The axis is set by key from text; an unknown value returns false, and the column still renders
  // one item per line afterwards.
  ASSERT_TRUE(column->setValueForKey("axis", "vertical"));
  EXPECT_FALSE(column->setValueForKey("axis", "diagonal"));
  column->addSubview(key("A"));
  column->addSubview(key("B"));
  EXPECT_EQ(platform::renderView(column), "[A]\n[B]\n");
}

TEST_F(Interaction, WithoutAKeyWindowThereIsNoScreen) {
  {
    HeadlessWindow screen;
    EXPECT_TRUE(screen.window()->isKeyWindow());
    EXPECT_EQ(platform::Application::shared().keyWindow(), screen.window());
  }
  EXPECT_EQ(platform::Application::shared().keyWindow(), nullptr);
  // Without a key window, rendering gives "(no screen)", nothing is presented, and a search by
  // title finds nothing.
  EXPECT_EQ(platform::renderScreen(), "(no screen)\n");
  EXPECT_EQ(platform::topPresentedViewController(), nullptr);
  EXPECT_EQ(platform::tapButtonWithTitle("OK"), TapResult::notFound);
}

TEST_F(Interaction, ContainersShowOneChildWithItsAppearanceCalls) {
  // The events vector is shared, and each recording controller appends "Name.callback" to it, so
  // the order of calls across controllers can be compared.
  auto events = qortest::makeEvents();
  auto first = qortest::recording("First", events);
  auto second = qortest::recording("Second", events);
  auto nav = platform::NavigationController::create(first);
  // Putting the navigation controller in a window loads and shows its root child.
  HeadlessWindow screen(nav);
  EXPECT_EQ(*events, (std::vector<std::string>{"First.load", "First.willAppear", "First.didAppear"}));
  events->clear();
  nav->pushViewController(second, true);
  // The outgoing child finishes disappearing before the incoming one loads and appears.
  EXPECT_EQ(*events, (std::vector<std::string>{"First.willDisappear", "First.didDisappear", "Second.load",
                                               "Second.willAppear", "Second.didAppear"}));
  EXPECT_EQ(nav->topViewController(), second);
  EXPECT_EQ(second->navigationController(), nav);
  // The container's view holds only the top child's view, never the whole stack.
  EXPECT_EQ(nav->view()->subviews(), (std::vector<std::shared_ptr<View>>{second->view()}));
  EXPECT_EQ(nav->popViewControllerAnimated(true), second);
  // Popping never removes the root, so a second pop returns nullptr.
  EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr) << "the root stays";
  EXPECT_EQ(nav->visibleViewController(), first);
  // An empty stack leaves no visible controller.
  nav->setViewControllers({});
  EXPECT_EQ(nav->visibleViewController(), nullptr);

  auto tabs = std::make_shared<platform::TabBarController>();
  EXPECT_EQ(tabs->selectedViewController(), nullptr);
  auto inner = platform::NavigationController::create(second);
  tabs->setViewControllers({first, inner});
  // Giving a tab bar its children selects the first; an empty tab bar selects none.
  EXPECT_EQ(tabs->selectedViewController(), first);
  tabs->setSelectedIndex(1);
  EXPECT_EQ(tabs->selectedViewController(), inner);
  // An index past the end is ignored, and the selection stays at 1.
  tabs->setSelectedIndex(7);
  EXPECT_EQ(tabs->selectedIndex(), 1u);
  // A child reaches the tab bar through the navigation controller that holds it, and it also
  // reports that inner navigation controller.
  EXPECT_EQ(second->tabBarController(), tabs);
  EXPECT_EQ(second->navigationController(), inner);
}

}  // namespace
