/*
 * Computes the overlap of rectangles and the largest centred rectangle of a given aspect ratio.
 */
#include "qor/platform/ui/Geometry.h"

#include <algorithm>

namespace platform::inline qor_v2 {

Rect Rect::intersection(const Rect& other) const {
  const double x0 = std::max(minX(), other.minX());
  const double y0 = std::max(minY(), other.minY());
  const double x1 = std::min(maxX(), other.maxX());
  const double y1 = std::min(maxY(), other.maxY());
  // Rectangles that only touch also give the zero rectangle; (0,0,10,10) with (5,5,10,10) gives
  // (5,5,5,5).
  if (x1 <= x0 || y1 <= y0) return Rect{};
  return make(x0, y0, x1 - x0, y1 - y0);
}

Rect makeRectWithAspectRatioInsideRect(Size aspectRatio, const Rect& bounds) {
  const Point centre{bounds.minX() + bounds.width() / 2, bounds.minY() + bounds.height() / 2};
  // Written as !(x > 0) so that a NaN side also lands here.
  if (!(aspectRatio.width > 0) || !(aspectRatio.height > 0)) return Rect{centre, Size{}};
  // The smaller scale fits both sides: 16x9 in 100x100 gives 6.25, so the result is 100x56.25 at
  // (0, 21.875).
  const double scale = std::min(bounds.width() / aspectRatio.width, bounds.height() / aspectRatio.height);
  const Size fitted{aspectRatio.width * scale, aspectRatio.height * scale};
  return Rect{Point{centre.x - fitted.width / 2, centre.y - fitted.height / 2}, fitted};
}

}  // namespace platform
