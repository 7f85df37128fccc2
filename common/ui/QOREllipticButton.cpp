/*
 * A button whose layer gets fixed shadow settings once the base class has decoded it from a
 * layout.
 */
#include "qor/common/ui/QOREllipticButton.h"

namespace qor::inline v2 {

std::string QOREllipticButton::className() const { return "QOREllipticButton"; }

void QOREllipticButton::initWithCoder(const platform::Coder& coder) {
  // The base decoding runs first, so these shadow values are applied after anything it set.
  platform::Button::initWithCoder(coder);
  auto& l = layer();
  l.shadowColor = platform::Color::colorWithRed(0, 0, 0, 1);
  l.shadowOffset = platform::Size{2.0, 2.0};
  l.shadowRadius = 5.0;
  l.shadowOpacity = 0.3;
}

}  // namespace qor
