/*
 * Names the view and describes it by its image's size, with each side rounded to the nearest point
 * and halves rounded away from zero, so 2.5 by 10.4 gives "<image 3x10>".
 */
#include "qor/platform/ui/ImageView.h"

#include <cmath>

namespace platform::inline qor_v2 {

std::string ImageView::className() const { return "UIImageView"; }

std::optional<std::string> ImageView::screenText() const {
  if (!image_) return std::nullopt;
  auto points = [](double v) { return std::to_string(static_cast<long long>(std::lround(v))); };
  return "<image " + points(image_->size().width) + "x" + points(image_->size().height) + ">";
}

}  // namespace platform
