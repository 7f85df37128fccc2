/*
 * Gives the layout-made button its layout class name and rounds its layer to kCornerRadius,
 * clipping content to those rounded bounds.
 */
#include "qor/sdk/presentation/QORAuthButton.h"

namespace qor::inline v2 {

std::string QORAuthButton::className() const { return kClassName; }

void QORAuthButton::initWithCoder(const platform::Coder& coder) {
  platform::Button::initWithCoder(coder);
  layer().cornerRadius = kCornerRadius;
  layer().masksToBounds = true;
}

}  // namespace qor
