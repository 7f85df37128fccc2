/*
 * Styles and fills the transaction card. initWithCoder lets the base load the nib, during which
 * setOutlet binds each named view, and then rounds the card and gives it a shadow. setupWithTheme
 * writes the header and message from the auth data, then applies the theme's colours, provider
 * name and logo when a theme is given. The content view is held strongly and the other views
 * weakly, so each use locks them and skips any that are gone.
 */
#include "qor/ui/confirm/QORAuthInfo.h"

#include "qor/platform/ui/View.h"

namespace qor::inline v2 {
namespace {

constexpr platform::Rect kLogoBox = platform::Rect::make(0, 0, 200, 44);

void showText(const std::shared_ptr<platform::Label>& label, const QORAuthData::Text& text) {
  // Missing text sets an empty attributed string, which replaces whatever text the label held.
  if (label) label->setAttributedText(text.value_or(platform::AttributedString()));
}

}  // namespace

std::string QORAuthInfo::className() const { return "QORAuthInfo"; }

void QORAuthInfo::initWithCoder(const platform::Coder& coder) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // The base runs first so the nib's outlets, contentView_ among them, are bound before they are
  // styled.
  QORXIBControl::initWithCoder(coder);
  // Bounds are not masked, so the shadow drawn outside the card stays visible.
  layer().masksToBounds = false;
  layer().cornerRadius = 10;
  if (contentView_) {
    contentView_->layer().masksToBounds = false;
    contentView_->layer().cornerRadius = 10;
  }
  layer().shadowColor = platform::Color::colorWithRed(0, 0, 0, 1);
  layer().shadowOffset = platform::Size{0, 5};
  layer().shadowRadius = 5;
  layer().shadowOpacity = 0.3;
}

void QORAuthInfo::setupWithTheme(const std::shared_ptr<QORTheme>& theme, const std::shared_ptr<QORAuthData>& authData) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  setupHeaderLabel(authData);
  setupMessageLabel(authData);
  // Without a theme, only the header and message are set, and both keep their own colours.
  if (!theme) return;
  if (auto label = fromTitleLabel()) label->setTextColor(theme->getColorForKey(QORThemeInfoSectionTitleColorKey));
  if (auto label = fromValueLabel()) {
    label->setTextColor(theme->getColorForKey(QORThemeInfoSectionValueColorKey));
    label->setText(theme->title());
  }
  if (auto label = messageLabel()) label->setTextColor(theme->getColorForKey(QORThemeMessageTextColorKey));
  // One colour fills both the content view and the filler, so together they read as one surface.
  const auto background = theme->getColorForKey(QORThemeAuthInfoBackgroundColorKey);
  if (contentView_) contentView_->setBackgroundColor(background);
  if (auto filler = emptySpaceView()) filler->setBackgroundColor(background);
  if (auto logo = theme->logo()) setupLogo(logo);
}

void QORAuthInfo::setupHeaderLabel(const std::shared_ptr<QORAuthData>& authData) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  showText(headerLabel(), authData ? authData->confirmActionHeaderText() : std::nullopt);
}

void QORAuthInfo::setupMessageLabel(const std::shared_ptr<QORAuthData>& authData) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  showText(messageLabel(), authData ? authData->description() : std::nullopt);
}

std::optional<platform::Size> QORAuthInfo::fittedLogoSize(platform::Size imageSize) {
  // Written as !(x > 0) so that zero, negative and NaN sizes are all rejected.
  if (!(imageSize.width > 0) || !(imageSize.height > 0)) return std::nullopt;
  // For example, a 400 by 44 logo scales by min(200/400, 44/44) = 0.5 to 200 by 22, and a 100 by
  // 100 logo scales by 0.44 to 44 by 44.
  return platform::makeRectWithAspectRatioInsideRect(imageSize, kLogoBox).size;
}

void QORAuthInfo::setupLogo(const std::shared_ptr<platform::Image>& logo) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  auto view = logoImage();
  // The caller only passes a non-null logo, so its size can be read before the view is checked.
  const auto size = fittedLogoSize(logo->size());
  if (!view || !size) return;
  // The view is shown only when a fitted size exists; otherwise it keeps the hidden state it has
  // from the nib.
  view->setHidden(false);
  view->setImage(logo);
  view->setFrame(platform::Rect{platform::Point{}, *size});
  // Fixed width and height constraints keep auto layout from resizing the view away from the
  // fitted size that the frame alone sets.
  platform::LayoutConstraint::activateConstraints(
      {platform::LayoutConstraint::create(view, platform::LayoutAttribute::width, size->width),
       platform::LayoutConstraint::create(view, platform::LayoutAttribute::height, size->height)});
  view->setContentMode(platform::ContentMode::scaleAspectFit);
}

bool QORAuthInfo::setOutlet(std::string_view name, const std::shared_ptr<platform::Responder>& object) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Binding stops at the first name that matches; unknown names fall through to the base control.
  return bindOutlet(name, object, "contentView", contentView_) || bindOutlet(name, object, "logoImage", logoImage_) ||
         bindOutlet(name, object, "fromTitleLabel", fromTitleLabel_) ||
         bindOutlet(name, object, "fromValueLabel", fromValueLabel_) ||
         bindOutlet(name, object, "messageLabel", messageLabel_) ||
         bindOutlet(name, object, "headerLabel", headerLabel_) ||
         bindOutlet(name, object, "emptySpaceView", emptySpaceView_) || QORXIBControl::setOutlet(name, object);
}

}  // namespace qor
