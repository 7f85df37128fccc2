/*
 * A button that turns off clipping once it is decoded and recomputes its corner radius from its
 * width at each layout.
 */
#include "qor/common/ui/QORRoundButton.h"

namespace qor::inline v2 {

std::string QORRoundButton::className() const { return "QORRoundButton"; }

void QORRoundButton::initWithCoder(const platform::Coder& coder) {
  platform::Button::initWithCoder(coder);
  layer().masksToBounds = false;
}

void QORRoundButton::layoutSubviews() {
  platform::Button::layoutSubviews();
  // Half the width: a 60 by 60 button becomes a circle of radius 30.
  layer().cornerRadius = bounds().width() / 2;
}

}  // namespace qor
