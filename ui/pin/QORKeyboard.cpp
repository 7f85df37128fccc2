/*
 * Builds the PIN keypad after its nib loads. The number buttons that were bound are collected,
 * shuffled and titled with their position in the shuffled order, so the digits sit in new places
 * each time a keypad is made. A theme colours every value button. A press hands the pressed
 * button's title to the delegate.
 */
#include "qor/ui/pin/QORKeyboard.h"

#include <utility>

#include "qor/ui/controls/internal/ThemeColours.h"
#include "qor/ui/pin/internal/UniformRandom.h"

namespace qor::inline v2 {

std::string QORKeyboard::className() const { return "QORKeyboard"; }

void QORKeyboard::initWithCoder(const platform::Coder& coder) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  QORXIBControl::initWithCoder(coder);
  buttonsInit();
}

void QORKeyboard::initWithFrame(const platform::Rect& frame) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // The base initialiser loads the nib, which binds the button outlets through setOutlet, so
  // buttonsInit must run after it.
  QORXIBControl::initWithFrame(frame);
  buttonsInit();
}

void QORKeyboard::buttonsInit() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  Buttons buttons;
  // This order only decides which buttons are collected; the titles come from the shuffled order.
  for (const auto* outlet : {&firstButton_, &secondButton_, &thirdButton_, &forthButton_, &fifthButton_,
                             &sixthButton_, &seventhButton_, &eigthButton_, &ninthButton_, &tenthButton_}) {
    // A nib that lacks a button leaves a shorter keypad, never a hole in the list.
    if (auto button = outlet->lock()) buttons.push_back(std::move(button));
  }
  // Ten bound buttons get the titles "0" to "9" in shuffled order. If one is missing, the nine get
  // "0" to "8".
  setButtonsValues(buttons);
  valueButtons_ = std::move(buttons);
}

void QORKeyboard::setButtonsValues(Buttons& buttons) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  shuffle(buttons);
  for (size_t i = 0; i < buttons.size(); ++i) buttons[i]->setTitle(std::to_string(i));
}

void QORKeyboard::shuffle(Buttons& buttons) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  const size_t n = buttons.size();
  // With zero or one button there is nothing to move.
  if (n < 2) return;
  // Each position except the last swaps with the one r places ahead, r drawn from uniformRandom
  // with the count of positions left (10, 9, … 2 for ten buttons). The last position keeps what
  // remains.
  for (size_t i = 0; i + 1 < n; ++i) {
    const size_t r = internal::uniformRandom(uint32_t(n - i));
    std::swap(buttons[i], buttons[i + r]);
  }
}

void QORKeyboard::setupWithTheme(const std::shared_ptr<QORTheme>& theme) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Without a theme the nib's colours stay.
  if (!theme) return;
  for (const auto& button : valueButtons()) {
    internal::applyButtonColours(button, theme, QORThemePinNumberButtonTextColorKey,
                                 QORThemePinNumberButtonBackgroundColorKey);
  }
}

void QORKeyboard::valueButtonAction(platform::Button* sender) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  auto delegate = delegate_.lock();
  // The delegate is held weakly. A press with no delegate, or from a sender that is not a button,
  // is ignored.
  if (!delegate || !sender) return;
  // A button with no title reports an empty string.
  delegate->valueButtonPressed(sender->currentTitle().value_or(""));
}

bool QORKeyboard::setOutlet(std::string_view name, const std::shared_ptr<platform::Responder>& object) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // The first matching outlet name binds and ends the chain; other names fall through to the base
  // class.
  return bindOutlet(name, object, "contentView", contentView_) ||
         bindOutlet(name, object, "firstButton", firstButton_) ||
         bindOutlet(name, object, "secondButton", secondButton_) ||
         bindOutlet(name, object, "thirdButton", thirdButton_) ||
         bindOutlet(name, object, "forthButton", forthButton_) ||
         bindOutlet(name, object, "fifthButton", fifthButton_) ||
         bindOutlet(name, object, "sixthButton", sixthButton_) ||
         bindOutlet(name, object, "seventhButton", seventhButton_) ||
         bindOutlet(name, object, "eigthButton", eigthButton_) ||
         bindOutlet(name, object, "ninthButton", ninthButton_) ||
         bindOutlet(name, object, "tenthButton", tenthButton_) || QORXIBControl::setOutlet(name, object);
}

platform::ActionHandler QORKeyboard::actionNamed(std::string_view name) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (name == "valueButtonAction") {
    // The cast yields null for any sender that is not a button, and valueButtonAction then returns
    // without reporting.
    return [this](platform::Control* sender) { valueButtonAction(dynamic_cast<platform::Button*>(sender)); };
  }
  return QORXIBControl::actionNamed(name);
}

}  // namespace qor
