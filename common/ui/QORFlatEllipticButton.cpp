/*
 * A button whose corner radius follows its height at every layout.
 */
#include "qor/common/ui/QORFlatEllipticButton.h"

namespace qor::inline v2 {

std::string QORFlatEllipticButton::className() const { return "QORFlatEllipticButton"; }

void QORFlatEllipticButton::layoutSubviews() {
  platform::Button::layoutSubviews();
  // Half the height gives semicircular ends: a 44-point-high button gets radius 22.
  layer().cornerRadius = bounds().height() / 2;
}

}  // namespace qor
