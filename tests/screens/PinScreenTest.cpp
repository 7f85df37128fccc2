/*
 * Drives the PIN entry screen and its shuffled keypad through taps, simulated time and lifecycle
 * events. The PinScreen fixture presents screens from the factory, taps keys by title, and reads
 * back the four slot texts, the secret PIN and uniqueTag. The scripts show uniqueTag to be the
 * number of digits entered, capped at 3. Table-driven scripts mix digits, deletes and
 * quarter-second waits: the latest digit stays readable until a wait or the next digit masks it
 * with kMaskedSlot. Further tests check the following: confirm and cancel each report once, every
 * way of ending wipes the digits, neither the keypad nor the pending masking keeps the screen
 * alive, and the keypad shuffle places each digit exactly once.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "qor/platform/Queue.h"
#include "qor/platform/ui/Application.h"
#include "qor/platform/ui/Interaction.h"
#include "qor/platform/ui/ScreenText.h"
#include "qor/platform/ui/TransitionLog.h"
#include "tests/screens/ScreenTestSupport.h"
#include "qor/ui/pin/QORKeyboard.h"
#include "qor/ui/pin/QORKeyboardButton.h"
#include "qor/ui/pin/QORPinViewController.h"
#include "qor/ui/pin/internal/UniformRandom.h"

using platform::TapResult;
using qor::QORKeyboard;
using qor::QORPinViewController;

namespace {

// The text a slot shows once its digit is masked.
const std::string kBullet = QORPinViewController::kMaskedSlot;

class PinScreen : public qortest::ScreenTest {
 protected:
  // Every screen shares the fixture's delegate, is not a fallback and gets fresh sample data; the
  // theme defaults to none.
  std::shared_ptr<QORPinViewController> makeScreen(std::shared_ptr<qor::QORTheme> theme = nullptr) {
    return QORPinViewController::controllerWithTheme(std::move(theme), delegate_, false, qortest::sampleAuthData());
  }
  std::shared_ptr<QORPinViewController> presentScreen() {
    auto pin = makeScreen();
    present(pin);
    return pin;
  }

  // A finger on the keypad's key of that digit.
  static TapResult press(const std::shared_ptr<QORPinViewController>& pin, const std::string& digit) {
    // Searches from the keyboard view, so a digit title resolves to a keypad key; the result tells
    // whether the tap arrived or was blocked.
    return platform::tap(platform::findButtonWithTitle(pin->keyboard(), digit));
  }
  // A full-screen controller over the PIN screen, which then disappears.
  static void cover(const std::shared_ptr<QORPinViewController>& pin) {
    // A plain full-screen controller; presenting it over the PIN screen is one of the endings that
    // wipes the entered digits.
    auto over = std::make_shared<platform::ViewController>();
    over->setModalPresentationStyle(platform::ModalPresentationStyle::fullScreen);
    pin->presentViewController(over, false);
  }
  static std::vector<std::string> slots(const std::shared_ptr<QORPinViewController>& pin) {
    std::vector<std::string> out;
    // An unset text reads "(none)", so it cannot be mistaken for the "_" of an empty slot.
    for (const auto& slot : pin->pinArray()) out.push_back(slot->text().value_or("(none)"));
    return out;
  }
};

// A step of a script: a digit, "del", or "wait" (0.25 s).
struct Step {
  // A digit, "del" or "wait".
  const char* action;
  // Expected slot texts after the step.
  std::vector<std::string> slots;
  // Expected secret PIN after the step.
  const char* pin;
  // Expected uniqueTag after the step: digits entered, capped at 3.
  int64_t index;
};

TEST_F(PinScreen, ScriptsOfDigitsDeletesAndTimeGiveTheSlotsAndThePin) {
  const std::string b = kBullet;
  struct Script {
    const char* name;
    std::vector<Step> steps;
  };
  // In the first script a fifth digit is dropped: with four slots filled, the PIN stays "1234" and
  // the index stays 3. A delete on an empty PIN leaves the index at 0.
  const Script scripts[] = {
      {"four digits, then a fifth",
       {{"1", {"1", "_", "_", "_"}, "1", 1},
        {"2", {b, "2", "_", "_"}, "12", 2},
        {"3", {b, b, "3", "_"}, "123", 3},
        {"4", {b, b, b, "4"}, "1234", 3},
        {"wait", {b, b, b, b}, "1234", 3},
        {"5", {b, b, b, b}, "1234", 3}}},
      {"masking after a quarter second",
       {{"7", {"7", "_", "_", "_"}, "7", 1}, {"wait", {b, "_", "_", "_"}, "7", 1}, {"8", {b, "8", "_", "_"}, "78", 2}}},
      {"deletes after four digits",
       {{"1", {"1", "_", "_", "_"}, "1", 1},
        {"2", {b, "2", "_", "_"}, "12", 2},
        {"3", {b, b, "3", "_"}, "123", 3},
        {"4", {b, b, b, "4"}, "1234", 3},
        {"del", {b, b, b, "_"}, "123", 3},
        {"del", {b, b, "_", "_"}, "12", 2},
        {"9", {b, b, "9", "_"}, "129", 3}}},
      {"1 2 delete 5 6",
       {{"1", {"1", "_", "_", "_"}, "1", 1},
        {"2", {b, "2", "_", "_"}, "12", 2},
        {"del", {b, "_", "_", "_"}, "1", 1},
        {"5", {b, "5", "_", "_"}, "15", 2},
        {"6", {b, b, "6", "_"}, "156", 3}}},
      {"delete with nothing entered", {{"del", {"_", "_", "_", "_"}, "", 0}, {"3", {"3", "_", "_", "_"}, "3", 1}}},
      // The masking due for a slot that was cleared in the meantime leaves it empty, so it takes the
      // next digit.
      {"delete before the masking",
       {{"4", {"4", "_", "_", "_"}, "4", 1},
        {"5", {b, "5", "_", "_"}, "45", 2},
        {"del", {b, "_", "_", "_"}, "4", 1},
        {"wait", {b, "_", "_", "_"}, "4", 1},
        {"6", {b, "6", "_", "_"}, "46", 2}}},
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.name);
    // Each script gets a freshly presented screen, so it starts from four empty slots.
    auto pin = presentScreen();
    ASSERT_EQ(slots(pin), (std::vector<std::string>{"_", "_", "_", "_"}));
    for (const auto& step : script.steps) {
      const std::string action = step.action;
      if (action == "del") {
        // The delete key is the screen's removeButton, not a keypad key.
        ASSERT_EQ(platform::tap(pin->removeButton()), TapResult::delivered);
      } else if (action == "wait") {
        // Moves simulated time past the quarter second, so the scheduled masking runs.
        advance(0.25);
      } else {
        ASSERT_EQ(press(pin, action), TapResult::delivered) << action;
      }
      EXPECT_EQ(slots(pin), step.slots) << "after " << action;
      EXPECT_EQ(pin->pin().exposeSecretText(), step.pin) << "after " << action;
      EXPECT_EQ(pin->uniqueTag(), step.index) << "after " << action;
    }
    // Dismissed and settled before the next script presents its own screen.
    screen_.root()->dismissViewControllerAnimated(false);
    ASSERT_TRUE(screen_.settle());
  }
}

TEST_F(PinScreen, TwoScreensKeepIndependentIndices) {
  auto first = presentScreen();
  ASSERT_EQ(press(first, "1"), TapResult::delivered);
  ASSERT_EQ(press(first, "2"), TapResult::delivered);
  ASSERT_EQ(press(first, "3"), TapResult::delivered);

  // A second screen loads its view while the first holds three digits.
  auto second = makeScreen();
  second->view();
  // Called directly, as the keypad would call it, without presenting the second screen.
  second->valueButtonPressed("9");
  EXPECT_EQ(second->pin().exposeSecretText(), "9");
  EXPECT_EQ(second->uniqueTag(), 1);

  ASSERT_EQ(press(first, "4"), TapResult::delivered);
  EXPECT_EQ(first->pin().exposeSecretText(), "1234");
  EXPECT_EQ(first->uniqueTag(), 3);
  // One quarter-second advance masks the fourth digit of the first screen and the single digit of
  // the second; each screen keeps its own index and masking.
  advance(0.25);
  EXPECT_EQ(slots(first), (std::vector<std::string>{kBullet, kBullet, kBullet, kBullet}));
  EXPECT_EQ(slots(second), (std::vector<std::string>{kBullet, "_", "_", "_"}));
}

TEST_F(PinScreen, ConfirmAndCancelReportOnceAndEndTheInput) {
  struct Case {
    const char* name;
    std::vector<std::string> digits;
    const char* button;
    std::vector<std::string> calls;
  };
  // Confirm with no digits still reports, with an empty PIN. Cancel reports NO.
  const Case cases[] = {
      {"confirm with two digits", {"4", "2"}, "Confirm", {"authComplete(42)"}},
      {"confirm at once", {}, "Confirm", {"authComplete()"}},
      {"cancel", {"1"}, "Cancel", {"authCancel(NO)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_->calls.clear();
    auto pin = presentScreen();
    for (const auto& digit : c.digits) ASSERT_EQ(press(pin, digit), TapResult::delivered);
    ASSERT_EQ(platform::tapButtonWithTitle(c.button), TapResult::delivered);
    EXPECT_EQ(delegate_->calls, c.calls);
    // The screen now only waits to be dismissed.
    EXPECT_EQ(platform::tapButtonWithTitle("Confirm"), TapResult::userInteractionDisabled);
    EXPECT_EQ(press(pin, "5"), TapResult::userInteractionDisabled);
    EXPECT_EQ(delegate_->calls, c.calls);
    screen_.root()->dismissViewControllerAnimated(false);
    ASSERT_TRUE(screen_.settle());
  }

  // Without a delegate the input still ends.
  auto lonely = QORPinViewController::controllerWithTheme(nullptr, nullptr, false, qortest::sampleAuthData());
  present(lonely);
  ASSERT_EQ(platform::tapButtonWithTitle("Cancel"), TapResult::delivered);
  EXPECT_FALSE(lonely->view()->isUserInteractionEnabled());
}

// However the screen's input ends, it keeps no digit: the PIN went to the delegate (confirm) or was
// wiped, and the slots are empty again.
TEST_F(PinScreen, TheGatheredDigitsAreGoneWhenTheScreenIsDone) {
  // Force-close and covering end the input without any delegate call.
  const struct {
    const char* name;
    std::function<void(const std::shared_ptr<QORPinViewController>&)> end;
    std::vector<std::string> calls;
  } cases[] = {
      {"confirm hands them over", [](const auto&) { platform::tapButtonWithTitle("Confirm"); }, {"authComplete(0913)"}},
      {"cancel", [](const auto&) { platform::tapButtonWithTitle("Cancel"); }, {"authCancel(NO)"}},
      {"force-close", [](const auto& pin) { pin->forceClose(); }, {}},
      {"covered by another screen", [](const auto& pin) { cover(pin); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_->calls.clear();
    auto pin = presentScreen();
    // Entered as text, so the leading zero survives into "0913".
    for (const char* digit : {"0", "9", "1", "3"}) ASSERT_EQ(press(pin, digit), TapResult::delivered);
    ASSERT_EQ(pin->pin().exposeSecretText(), "0913");
    c.end(pin);
    ASSERT_TRUE(screen_.settle());
    EXPECT_EQ(delegate_->calls, c.calls);
    // Every ending leaves the same state: empty PIN, four "_" slots and an index of 0.
    EXPECT_TRUE(pin->pin().empty());
    EXPECT_EQ(slots(pin), (std::vector<std::string>(4, "_")));
    EXPECT_EQ(pin->uniqueTag(), 0);
    // After a force-close the root presents nothing, so only the other cases still have a screen
    // to dismiss.
    if (screen_.root()->presentedViewController()) screen_.root()->dismissViewControllerAnimated(false);
    ASSERT_TRUE(screen_.settle());
  }

  // A screen that comes back from under a cover starts again from the first slot.
  auto pin = presentScreen();
  ASSERT_EQ(press(pin, "7"), TapResult::delivered);
  // Covering wipes the "7" while the screen stays presented beneath the cover.
  cover(pin);
  ASSERT_TRUE(screen_.settle());
  // The PIN screen dismisses its own cover, so it is on top again.
  pin->dismissViewControllerAnimated(false);
  ASSERT_TRUE(screen_.settle());
  // The new digit lands in the first slot, not the second.
  ASSERT_EQ(press(pin, "5"), TapResult::delivered);
  EXPECT_EQ(pin->pin().exposeSecretText(), "5");
  EXPECT_EQ(slots(pin), (std::vector<std::string>{"5", "_", "_", "_"}));
}

TEST_F(PinScreen, SlotsHideWhileTheAppIsInactiveUntilTheScreenIsDone) {
  auto pin = presentScreen();
  ASSERT_EQ(press(pin, "1"), TapResult::delivered);
  const auto visibleSlots = [&] {
    size_t shown = 0;
    for (const auto& slot : pin->pinArray()) shown += slot->isHidden() ? 0 : 1;
    return shown;
  };

  // Only the slots hide; the keypad, card and confirm button stay visible.
  pin->setDataHidden(true);
  EXPECT_EQ(visibleSlots(), 0u);
  EXPECT_FALSE(pin->keyboard()->isHidden());
  EXPECT_FALSE(pin->authInfo()->isHidden());
  EXPECT_FALSE(pin->confirmButton()->isHidden());
  // No "_" appears in the rendered view, so the hidden slots are not drawn.
  EXPECT_EQ(platform::renderView(pin->view()).find("_"), std::string::npos) << "no slot is rendered";
  // Becoming active again shows all four slots.
  platform::Application::shared().didBecomeActive();
  EXPECT_EQ(visibleSlots(), 4u);

  // After confirm the screen no longer listens.
  ASSERT_EQ(platform::tapButtonWithTitle("Confirm"), TapResult::delivered);
  // After confirm, becoming active no longer shows the slots, so they stay hidden.
  pin->setDataHidden(true);
  platform::Application::shared().didBecomeActive();
  EXPECT_EQ(visibleSlots(), 0u);
}

TEST_F(PinScreen, NeitherTheKeypadNorTheMaskingKeepsTheScreenAlive) {
  std::weak_ptr<QORPinViewController> weak;
  std::weak_ptr<QORKeyboard> keypad;
  {
    auto pin = makeScreen();
    pin->view();
    keypad = pin->keyboard();
    ASSERT_FALSE(keypad.expired());
    // The keypad's delegate is the screen itself, so the two refer to each other.
    EXPECT_EQ(keypad.lock()->delegate().lock(), pin);
    pin->valueButtonPressed("1");  // schedules the masking
    // Only weak references leave the block, so the expiry checks below fail if the keypad or the
    // pending masking holds the screen strongly.
    weak = pin;
  }
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(keypad.expired());
  // Runs the masking that was scheduled for the destroyed screen.
  advance(0.25);  // the masking finds nothing to do
}

TEST_F(PinScreen, ForceCloseLeavesTheTopAtOnceWithoutADecision) {
  // Records presentations and dismissals so the last transition can be checked.
  platform::TransitionRecorder recorder;
  auto pin = presentScreen();
  ASSERT_EQ(press(pin, "1"), TapResult::delivered);
  pin->forceClose();
  ASSERT_TRUE(screen_.settle());
  EXPECT_EQ(platform::topPresentedViewController(), screen_.root());
  EXPECT_TRUE(delegate_->calls.empty());
  const auto records = recorder.records();
  ASSERT_FALSE(records.empty());
  // The last transition is a dismissal without animation.
  EXPECT_EQ(records.back().kind, platform::TransitionRecord::Kind::dismiss);
  EXPECT_FALSE(records.back().animated);
  EXPECT_FALSE(pin->view()->isUserInteractionEnabled());

  // Also when something is presented over it.
  auto again = presentScreen();
  auto over = std::make_shared<platform::ViewController>();
  again->presentViewController(over, false);
  ASSERT_TRUE(screen_.settle());
  again->forceClose();
  ASSERT_TRUE(screen_.settle());
  EXPECT_EQ(platform::topPresentedViewController(), screen_.root());
}

TEST_F(PinScreen, TheFactoryGivesAFreshScreenWithAnEmptyPin) {
  auto first = presentScreen();
  ASSERT_EQ(press(first, "8"), TapResult::delivered);
  auto data = qortest::sampleAuthData();
  auto theme = qortest::themeWithColors({});
  // The true argument is the fallback flag, read back by isFallback().
  auto second = QORPinViewController::controllerWithTheme(theme, delegate_, true, data);
  ASSERT_NE(second, nullptr);
  // The view is not loaded and the PIN is empty, even while the first screen holds an "8"; theme,
  // data and delegate are kept as given.
  EXPECT_FALSE(second->isViewLoaded());
  EXPECT_TRUE(second->pin().empty());
  EXPECT_TRUE(second->isFallback());
  EXPECT_EQ(second->theme(), theme);
  EXPECT_EQ(second->authData(), data);
  EXPECT_EQ(second->delegate().lock(), delegate_);
}

TEST_F(PinScreen, ThemeColoursGoToTheirViews) {
  auto pin = makeScreen(qortest::themeWithColors(qortest::allThemeColorKeys()));
  pin->view();
  using qortest::colorOf;
  EXPECT_EQ(pin->titleLabel()->textColor(), colorOf(qor::QORThemePinTitleTextColorKey));
  // Every slot takes the PIN value colour.
  for (const auto& slot : pin->pinArray()) EXPECT_EQ(slot->textColor(), colorOf(qor::QORThemePinValueTextColorKey));
  EXPECT_EQ(pin->removeButton()->titleColorForState(platform::kControlStateNormal),
            colorOf(qor::QORThemePinRemoveButtonTextColorKey));
  ASSERT_EQ(pin->keyboard()->valueButtons().size(), 10u);
  // All ten keys take the number button text and background colours.
  for (const auto& key : pin->keyboard()->valueButtons()) {
    EXPECT_EQ(key->titleColorForState(platform::kControlStateNormal), colorOf(qor::QORThemePinNumberButtonTextColorKey));
    EXPECT_EQ(key->backgroundColor(), colorOf(qor::QORThemePinNumberButtonBackgroundColorKey));
  }
  EXPECT_EQ(pin->cancelButton()->titleColorForState(platform::kControlStateNormal),
            colorOf(qor::QORThemeCancelButtonTextColorKey));
  EXPECT_EQ(pin->confirmButton()->titleColorForState(platform::kControlStateNormal),
            colorOf(qor::QORThemeConfirmButtonTextColorKey));
  EXPECT_EQ(pin->confirmButton()->backgroundColor(), colorOf(qor::QORThemeConfirmButtonBackgroundColorKey));
  EXPECT_EQ(pin->view()->backgroundColor(), colorOf(qor::QORThemeScreenBackgroundColorKey));
  // With a theme, the card's from value is filled in.
  EXPECT_EQ(pin->authInfo()->fromValueLabel()->text(), "Acme Bank");
  EXPECT_EQ(pin->authInfo()->messageLabel()->textColor(), colorOf(qor::QORThemeMessageTextColorKey));

  // Without a theme the layout's colours stay and the card still shows the transaction.
  auto plain = makeScreen();
  plain->view();
  const auto layoutKey = plain->keyboard()->valueButtons().front();
  EXPECT_EQ(layoutKey->backgroundColor(), platform::Color::colorWithRed(0xF4 / 255.0, 0xF4 / 255.0, 0xF8 / 255.0, 1));
  EXPECT_EQ(plain->authInfo()->headerLabel()->text(), "Payment order");
  EXPECT_EQ(plain->authInfo()->messageLabel()->text(), "Pay EUR 12.50 to Acme Ltd");
  EXPECT_EQ(plain->authInfo()->fromValueLabel()->text(), std::nullopt);
}

// The keypad's outlets, first to tenth, as the shuffle sees them.
std::vector<std::shared_ptr<platform::Button>> outlets(const QORKeyboard& pad) {
  // Listed in outlet order, which gives the positions that the hand-built permutation below
  // indexes.
  return {pad.firstButton(),   pad.secondButton(), pad.thirdButton(), pad.forthButton(), pad.fifthButton(),
          pad.sixthButton(),   pad.seventhButton(), pad.eigthButton(), pad.ninthButton(), pad.tenthButton()};
}

TEST(Keypad, AScriptedSourceGivesExactlyThePermutationOfItsDraws) {
  // Draw i answers with the bound it was asked for, so the exchanges are known: i with i + r.
  const std::vector<uint32_t> draws = {3, 0, 7, 1, 5, 0, 2, 1, 1};
  std::vector<uint32_t> bounds;
  std::shared_ptr<QORKeyboard> pad;
  {
    size_t next = 0;
    // Records each bound asked for and answers with the next scripted draw; at() throws if more
    // draws are asked for than scripted.
    qor::internal::ScopedUniformRandomSource scripted([&](uint32_t bound) {
      bounds.push_back(bound);
      return draws.at(next++);
    });
    // Created inside the block, so its construction-time shuffle uses the scripted source, which
    // is removed when the block ends.
    pad = qor::QORXIBControl::createWithFrame<QORKeyboard>(platform::Rect::make(0, 0, 270, 312));
  }
  // Ten items need nine draws with bounds from 10 down to 2: draw i picks among the 10 - i
  // positions from i onward.
  EXPECT_EQ(bounds, (std::vector<uint32_t>{10, 9, 8, 7, 6, 5, 4, 3, 2}));
  // Fisher-Yates by hand over the outlet positions.
  std::vector<size_t> order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Example: draw 0 is 3, so positions 0 and 3 swap and order becomes {3,1,2,0,...}; draw 1 is 0,
  // so position 1 keeps its item.
  for (size_t i = 0; i < draws.size(); ++i) std::swap(order[i], order[i + draws[i]]);
  const auto buttons = outlets(*pad);
  for (size_t digit = 0; digit < 10; ++digit) {
    // Digit d sits on outlet order[d], and valueButtons lists the keys by digit.
    EXPECT_EQ(buttons[order[digit]]->currentTitle(), std::to_string(digit)) << "digit " << digit;
    EXPECT_EQ(pad->valueButtons()[digit], buttons[order[digit]]);
  }

  // One item needs no draw.
  std::vector<std::shared_ptr<platform::Button>> one = {std::make_shared<platform::Button>()};
  bounds.clear();
  qor::internal::ScopedUniformRandomSource counting([&](uint32_t bound) {
    bounds.push_back(bound);
    return 0u;
  });
  pad->shuffle(one);
  // A single item makes no draw.
  EXPECT_TRUE(bounds.empty());
  std::vector<std::shared_ptr<platform::Button>> none;
  // An empty list makes no draw either.
  pad->shuffle(none);
  EXPECT_TRUE(bounds.empty());
}

TEST(Keypad, EveryKeypadCarriesEachDigitOnceAndEveryDigitReachesEveryButton) {
  std::set<std::pair<size_t, std::string>> seen;  // (outlet, digit)
  // 400 keypads shuffled with the default random source.
  for (int run = 0; run < 400; ++run) {
    auto pad = qor::QORXIBControl::createWithFrame<QORKeyboard>(platform::Rect::make(0, 0, 270, 312));
    const auto buttons = outlets(*pad);
    std::multiset<std::string> digits;
    for (size_t i = 0; i < buttons.size(); ++i) {
      ASSERT_NE(buttons[i], nullptr);
      const auto title = buttons[i]->currentTitle().value_or("");
      digits.insert(title);
      seen.emplace(i, title);
    }
    // Each keypad carries every digit exactly once, whatever the shuffle.
    ASSERT_EQ(digits, (std::multiset<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"})) << "run " << run;
  }
  // 100 pairs; with 400 uniform keypads a missing pair has a chance of about 1e-16.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(Keypad, ItsButtonsAreRoundWithAShadowAndSendTheirDigitToAWeakDelegate) {
  auto pad = qor::QORXIBControl::createWithFrame<QORKeyboard>(platform::Rect::make(0, 0, 270, 312));
  // Lays the keys out so their frames have their final size before being checked.
  pad->layoutIfNeeded();
  for (const auto& key : pad->valueButtons()) {
    ASSERT_NE(std::dynamic_pointer_cast<qor::QORKeyboardButton>(key), nullptr);
    // A 72 by 72 key with corner radius 36 is round; masksToBounds stays false so the shadow is
    // not clipped.
    EXPECT_EQ(key->frame().size, (platform::Size{72, 72}));
    EXPECT_EQ(key->layer().cornerRadius, 36);
    EXPECT_FALSE(key->layer().masksToBounds);
    EXPECT_EQ(key->layer().shadowOffset, (platform::Size{1, 2}));
    EXPECT_EQ(key->layer().shadowRadius, 2);
    EXPECT_EQ(key->layer().shadowOpacity, 0.3);
    EXPECT_EQ(key->layer().shadowColor, platform::Color::colorWithRed(0, 0, 0, 1));
  }

  struct Listener : qor::QORKeyboardDelegate {
    std::vector<std::string> values;
    // Records each digit the keypad sends.
    void valueButtonPressed(const std::string& value) override { values.push_back(value); }
  };
  auto listener = std::make_shared<Listener>();
  pad->setDelegate(listener);
  auto seven = platform::findButtonWithTitle(pad, "7");
  ASSERT_NE(seven, nullptr);
  // Triggers the key's touch-up-inside action, the event that sends its digit to the delegate.
  seven->sendActionsForControlEvents(platform::kControlEventTouchUpInside);
  EXPECT_EQ(listener->values, (std::vector<std::string>{"7"}));
  std::weak_ptr<Listener> weak = listener;
  // Dropping the only strong reference expires the listener, which shows the keypad holds its
  // delegate weakly.
  listener.reset();
  EXPECT_TRUE(weak.expired());
  seven->sendActionsForControlEvents(platform::kControlEventTouchUpInside);  // nobody to tell
}

}  // namespace
