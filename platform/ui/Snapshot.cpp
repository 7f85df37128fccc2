/*
 * Paints a view tree into a buffer of double RGBA values, one pixel per point, then converts it to
 * 8-bit pixels for an Image. Only background colours are drawn. paint walks subviews in order,
 * placing each by its frame origin relative to its parent, and narrows the clip only beneath views
 * that clip to their bounds. fill blends each rectangle over what is already painted.
 */
#include "qor/platform/ui/Snapshot.h"

#include <algorithm>
#include <cmath>

#include "qor/platform/ui/View.h"

namespace platform::inline qor_v2 {
namespace {

// A view wider or taller than this gives nullptr.
constexpr long kMaxSide = 8192;

struct Canvas {
  long width;
  long height;
  std::vector<double> rgba;  // straight alpha, 0..1

  // Source-over blending of the colour on every pixel whose centre lies in the rectangle.
  void fill(const Rect& rect, const Color& color) {
    // Edges are rounded to whole pixels and clamped to the canvas. For example, a span from 10.4
    // to 20.6 covers pixels 10 through 20, whose centres lie inside it.
    const long x0 = std::clamp(std::lround(rect.minX()), 0L, width);
    const long x1 = std::clamp(std::lround(rect.maxX()), 0L, width);
    const long y0 = std::clamp(std::lround(rect.minY()), 0L, height);
    const long y1 = std::clamp(std::lround(rect.maxY()), 0L, height);
    const double sa = std::clamp(color.alpha, 0.0, 1.0);
    const double src[3] = {color.red, color.green, color.blue};
    for (long y = y0; y < y1; ++y) {
      for (long x = x0; x < x1; ++x) {
        double* p = &rgba[size_t((y * width + x) * 4)];
        const double da = p[3];
        // This is source-over with straight alpha. For example, half-alpha red over opaque white
        // gives outA = 0.5 + 1*0.5 = 1, red = (0.5 + 0.5)/1 = 1 and green = 0.5.
        const double outA = sa + da * (1 - sa);
        for (int c = 0; c < 3; ++c) {
          // A fully transparent result stores 0 for each colour, which avoids dividing by zero.
          p[c] = outA > 0 ? (std::clamp(src[c], 0.0, 1.0) * sa + p[c] * da * (1 - sa)) / outA : 0;
        }
        p[3] = outA;
      }
    }
  }

  void paint(const View& view, Point origin, const Rect& clip) {
    if (view.isHidden()) return;
    // Only the frame's size is used, placed at the accumulated origin.
    const Rect rect{origin, view.frame().size};
    const Rect visible = rect.intersection(clip);
    if (view.backgroundColor() && !visible.isEmpty()) fill(visible, *view.backgroundColor());
    // A clipping view lying wholly outside the clip hides its subviews. A non-clipping view still
    // paints its children, which may extend beyond its frame.
    if (view.clipsToBounds() && visible.isEmpty()) return;
    const Rect childClip = view.clipsToBounds() ? visible : clip;
    for (const auto& child : view.subviews()) {
      paint(*child, Point{origin.x + child->frame().minX(), origin.y + child->frame().minY()}, childClip);
    }
  }
};

}  // namespace

std::shared_ptr<Image> snapshotImage(const std::shared_ptr<View>& view) {
  if (!view) return nullptr;
  // The canvas size is the rounded bounds, so a width of 0.4 rounds to 0 and gives nullptr.
  const long width = std::lround(view->bounds().width());
  const long height = std::lround(view->bounds().height());
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
  Canvas canvas{width, height, std::vector<double>(size_t(width * height * 4), 0.0)};
  // Layout runs before painting so the frames are current.
  view->layoutIfNeeded();
  canvas.paint(*view, Point{}, Rect::make(0, 0, double(width), double(height)));
  Bytes pixels(canvas.rgba.size());
  std::transform(canvas.rgba.begin(), canvas.rgba.end(), pixels.begin(),
                 [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); });
  return Image::imageWithPixels(uint32_t(width), uint32_t(height), pixels);
}

}  // namespace platform
