/*
 * Drives the PIN screen: keypad digits arrive through valueButtonPressed, which writes into the
 * slot at uniqueTag_, extends the secret PIN and schedules masking. Remove steps uniqueTag_, the
 * slot and the PIN back together. Confirm, cancel and force-close all end in endInput, which wipes
 * the digits and stops input. viewDidLoad has to run first, since it resets uniqueTag_, starts
 * observing, applies the theme and wires the keypad to this screen.
 */
#include "qor/ui/pin/QORPinViewController.h"

#include "qor/platform/Queue.h"
#include "qor/platform/ui/Application.h"
#include "qor/platform/ui/View.h"
#include "qor/ui/controls/internal/ThemeColours.h"

namespace qor::inline v2 {
namespace {

// Index of the fourth slot; uniqueTag_ stops here, so a digit in this slot blocks further digits
// until remove clears it.
constexpr int64_t kLastSlot = 3;
// How long a new digit stays readable before the posted task masks it.
constexpr platform::Duration kMaskingDelay = platform::seconds(0.25);

// True only for one ASCII digit, so masking leaves "_" and an already masked slot as they are; a
// null slot or one with no text gives false.
bool showsDigit(const std::shared_ptr<platform::Label>& slot) {
  const auto text = slot ? slot->text() : std::nullopt;
  return text && text->size() == 1 && (*text)[0] >= '0' && (*text)[0] <= '9';
}

// A null slot, as slot() gives out of range, is not empty, so valueButtonPressed ignores digits
// past the last label.
bool isEmpty(const std::shared_ptr<platform::Label>& slot) {
  return slot && slot->text() == QORPinViewController::kEmptySlot;
}

void mask(const std::shared_ptr<platform::Label>& slot) {
  if (showsDigit(slot)) slot->setText(QORPinViewController::kMaskedSlot);
}

}  // namespace

std::string QORPinViewController::className() const { return kClassName; }

void QORPinViewController::viewDidLoad() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  platform::ViewController::viewDidLoad();
  uniqueTag_ = 0;
  setApplicationBecomeActiveObserver();
  setupTheme();
  // shared_from_this needs the screen to be owned by a shared_ptr, as the factory's instantiation
  // gives; the keypad gets only a weak link.
  auto self = std::static_pointer_cast<QORPinViewController>(shared_from_this());
  if (auto pad = keyboard()) pad->setDelegate(std::weak_ptr<QORKeyboardDelegate>(self));
}

std::shared_ptr<platform::Label> QORPinViewController::slot(int64_t index) const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Negative or past-the-end indices give nullptr instead of reading pinArray_.
  return index >= 0 && size_t(index) < pinArray_.size() ? pinArray_[size_t(index)] : nullptr;
}

void QORPinViewController::valueButtonPressed(const std::string& value) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  const int64_t k = uniqueTag_;
  // Example: after four digits uniqueTag_ is still 3 and slot 3 holds a digit, so a fifth press
  // returns here and pin_ stays unchanged.
  if (!isEmpty(slot(k))) return;
  // Masks the previous digit at once instead of waiting for its timer.
  if (k >= 1) mask(slot(k - 1));
  slot(k)->setText(value);
  // Runs before uniqueTag_ advances, since it trims pin_ to uniqueTag_ digits before appending.
  updatePinWithString(value);
  std::weak_ptr<QORPinViewController> weak = std::static_pointer_cast<QORPinViewController>(shared_from_this());
  // Capturing k makes the task mask the slot that got this digit, even after uniqueTag_ has moved
  // on; if that digit was deleted first, mask leaves the "_" alone.
  platform::MainQueue::shared()->postAfterFor(kMaskingDelay, weak, [k](const auto& screen) { screen->hidePinLabelByKey(k); });
  if (k < kLastSlot) uniqueTag_ = k + 1;
}

void QORPinViewController::updatePinWithString(const std::string& digit) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Example: uniqueTag_ 1 and pin_ "5" keeps "5", then appending "7" gives "57"; any digit at or
  // past the current slot is dropped first.
  pin_.resize(std::min(pin_.size(), size_t(uniqueTag_)));
  pin_.append(digit);
}

void QORPinViewController::hidePinLabelByKey(int64_t key) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  mask(slot(key));
}

void QORPinViewController::removeAction() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Steps back only when the current slot is already empty: after four digits slot 3 is full, so
  // the first remove clears slot 3, and the next steps to 2 and clears that.
  if (isEmpty(slot(uniqueTag_)) && uniqueTag_ >= 1) --uniqueTag_;
  if (auto current = slot(uniqueTag_)) current->setText(kEmptySlot);
  // Keeps pin_ to uniqueTag_ digits, matching the slots still showing one.
  if (pin_.size() > size_t(uniqueTag_)) pin_.resize(size_t(uniqueTag_));
}

void QORPinViewController::confirmAction() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // pin_ is moved out before endInput wipes it, so the delegate gets the digits and the screen
  // keeps none; with no delegate endInput wipes them.
  if (auto delegate = delegate_.lock()) delegate->authComplete(std::move(pin_));
  endInput();
}

void QORPinViewController::cancelAction() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // false: the user cancelled, this is not a timeout.
  if (auto delegate = delegate_.lock()) delegate->authCancelWithTimeoutError(false);
  endInput();
}

void QORPinViewController::endInput() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  forgetDigits();
  // viewIfLoaded does not load a view just to disable it.
  if (auto view = viewIfLoaded()) view->setUserInteractionEnabled(false);
  removeApplicationBecomeActiveObserver();
}

void QORPinViewController::viewDidDisappear(bool animated) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  platform::ViewController::viewDidDisappear(animated);
  // Wipes the digits whenever the screen leaves view, not only on confirm or cancel.
  forgetDigits();
}

void QORPinViewController::forgetDigits() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  pin_.clear();
  uniqueTag_ = 0;
  // Every slot back to "_", so valueButtonPressed accepts digits from slot 0 again.
  for (const auto& s : pinArray_) s->setText(kEmptySlot);
}

void QORPinViewController::forceClose() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  endInput();
  // No delegate report is made here, unlike confirm and cancel.
  if (auto presenter = presentingViewController()) presenter->dismissViewControllerAnimated(false);
}

void QORPinViewController::setDataHidden(bool hidden) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  for (const auto& s : pinArray_) s->setHidden(hidden);
}

void QORPinViewController::becomeActive(const platform::Notification&) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Shows the slots again when the app becomes active; hiding comes from a setDataHidden(true)
  // call.
  setDataHidden(false);
}

void QORPinViewController::setApplicationBecomeActiveObserver() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // The centre holds the screen weakly.
  platform::NotificationCenter::defaultCenter()->addObserver(
      std::static_pointer_cast<QORPinViewController>(shared_from_this()),
      platform::ApplicationDidBecomeActiveNotification, &QORPinViewController::becomeActive);
}

void QORPinViewController::removeApplicationBecomeActiveObserver() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Removed by the screen's address, the object registered in setApplicationBecomeActiveObserver.
  platform::NotificationCenter::defaultCenter()->removeObserver(static_cast<const void*>(this),
                                                                platform::ApplicationDidBecomeActiveNotification);
}

void QORPinViewController::setupTheme() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // The card is set up even without theme_, since it also takes authData; every step after this
  // needs a theme.
  if (auto card = authInfo()) card->setupWithTheme(theme_, authData());
  if (!theme_) return;
  if (auto label = titleLabel()) label->setTextColor(theme_->getColorForKey(QORThemePinTitleTextColorKey));
  setupPinLabelsTheme();
  setupRemoveButtonTheme();
  if (auto pad = keyboard()) pad->setupWithTheme(theme_);
  setupCancelButtonTheme();
  setupConfirmButtonColor();
  view()->setBackgroundColor(theme_->getColorForKey(QORThemeScreenBackgroundColorKey));
}

void QORPinViewController::setupPinLabelsTheme() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (!theme_) return;
  for (const auto& s : pinArray_) s->setTextColor(theme_->getColorForKey(QORThemePinValueTextColorKey));
}

void QORPinViewController::setupRemoveButtonTheme() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  internal::applyButtonColours(removeButton(), theme_, QORThemePinRemoveButtonTextColorKey);
}

void QORPinViewController::setupCancelButtonTheme() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Its background stays as laid out.
  internal::applyButtonColours(cancelButton(), theme_, QORThemeCancelButtonTextColorKey);
}

void QORPinViewController::setupConfirmButtonColor() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Unlike remove and cancel, confirm also takes a background colour key.
  internal::applyButtonColours(confirmButton(), theme_, QORThemeConfirmButtonTextColorKey,
                               QORThemeConfirmButtonBackgroundColorKey);
}

bool QORPinViewController::setOutlet(std::string_view name, const std::shared_ptr<platform::Responder>& object) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // The bindOutlet calls are tried in turn and the first matching name ends the chain; any name
  // none of them takes goes to the base class.
  return bindOutlet(name, object, "titleLabel", titleLabel_) || bindOutlet(name, object, "pinArray", pinArray_) ||
         bindOutlet(name, object, "removeButton", removeButton_) || bindOutlet(name, object, "keyboard", keyboard_) ||
         bindOutlet(name, object, "authInfo", authInfo_) || bindOutlet(name, object, "cancelButton", cancelButton_) ||
         bindOutlet(name, object, "confirmButton", confirmButton_) ||
         bindOutlet(name, object, "timerLabel", timerLabel_) || platform::ViewController::setOutlet(name, object);
}

platform::ActionHandler QORPinViewController::actionNamed(std::string_view name) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Each action name maps to the method of the same name; unknown names fall through to the base
  // class.
  if (name == "removeAction") return [this](platform::Control*) { removeAction(); };
  if (name == "cancelAction") return [this](platform::Control*) { cancelAction(); };
  if (name == "confirmAction") return [this](platform::Control*) { confirmAction(); };
  return platform::ViewController::actionNamed(name);
}

}  // namespace qor
