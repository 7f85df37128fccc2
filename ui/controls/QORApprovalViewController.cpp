/*
 * Sets up the approval screens when their view loads. The card gets the theme and the data, and
 * the title gets the data's confirmation description. The screen's own step runs next. Only when a
 * theme is set are the two buttons, the transaction-type label and the background recoloured. The
 * layout's views are held as weak outlets, so each is locked on use and skipped when gone.
 */
#include "qor/ui/controls/QORApprovalViewController.h"

#include "qor/platform/ui/View.h"
#include "qor/ui/controls/internal/ThemeColours.h"

namespace qor::inline v2 {

void QORApprovalViewController::viewDidLoad() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  platform::ViewController::viewDidLoad();
  setupTheme();
}

void QORApprovalViewController::setupTheme() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // One read of the data serves both the card and the title.
  const auto data = authData();
  if (auto card = authInfo()) card->setupWithTheme(theme_, data);
  // With no data the title is cleared to no text rather than left as the layout had it.
  if (auto label = titleLabel()) label->setAttributedText(data ? data->confirmationDescription() : std::nullopt);
  setupScreen();
  // setupScreen has already run by now, so a screen without a theme still gets its own step and
  // keeps the layout's colours.
  if (!theme_) return;
  setupCancelButtonTheme();
  setupConfirmButtonColor();
  if (auto label = transactionTypeLabel()) {
    label->setTextColor(theme_->getColorForKey(QORThemeTransactionTypeTextColorKey));
  }
  view()->setBackgroundColor(theme_->getColorForKey(QORThemeScreenBackgroundColorKey));
}

void QORApprovalViewController::setupCancelButtonTheme() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  internal::applyButtonColours(cancelButton(), theme_, QORThemeCancelButtonTextColorKey,
                               QORThemeCancelButtonBackgroundColorKey);
}

void QORApprovalViewController::setupConfirmButtonColor() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  internal::applyButtonColours(confirmButton(), theme_, QORThemeConfirmButtonTextColorKey,
                               QORThemeConfirmButtonBackgroundColorKey);
}

bool QORApprovalViewController::setOutlet(std::string_view name, const std::shared_ptr<platform::Responder>& object) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // The first outlet name that matches binds the object and ends the chain. A name no outlet here
  // knows falls through to the base class.
  return bindOutlet(name, object, "titleLabel", titleLabel_) ||
         bindOutlet(name, object, "transactionTypeLabel", transactionTypeLabel_) ||
         bindOutlet(name, object, "authInfo", authInfo_) || bindOutlet(name, object, "cancelButton", cancelButton_) ||
         bindOutlet(name, object, "confirmButton", confirmButton_) ||
         bindOutlet(name, object, "timerLabel", timerLabel_) || platform::ViewController::setOutlet(name, object);
}

}  // namespace qor
