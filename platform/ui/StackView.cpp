/*
 * Lays out a stack's visible subviews in equal shares along its axis and builds the one-line text
 * of a horizontal stack from its subtree. Setting the axis or spacing only marks the stack as
 * needing layout; the frames change at the next layoutIfNeeded.
 */
#include "qor/platform/ui/StackView.h"

#include <algorithm>
#include <vector>

#include "qor/platform/ui/LayoutValues.h"

namespace platform::inline qor_v2 {
namespace {

// Depth-first, parent before children: a hidden view contributes nothing, not even through its
// subviews, and a view whose line covers its subviews, such as a nested horizontal stack, stops
// the descent after its own line.
void collectLines(const View& view, std::vector<std::string>& lines) {
  if (view.isHidden()) return;
  if (auto line = view.screenText()) lines.push_back(std::move(*line));
  if (view.screenTextCoversSubviews()) return;
  for (const auto& child : view.subviews()) collectLines(*child, lines);
}

}  // namespace

std::string StackView::className() const { return "UIStackView"; }

void StackView::setAxis(LayoutAxis axis) {
  axis_ = axis;
  setNeedsLayout();
}

void StackView::setSpacing(double spacing) {
  spacing_ = spacing;
  setNeedsLayout();
}

void StackView::layoutSubviews() {
  std::vector<std::shared_ptr<View>> shown;
  for (const auto& child : subviews()) {
    if (!child->isHidden()) shown.push_back(child);
  }
  // Returning here also keeps shown.size() - 1 below from wrapping around in size_t.
  if (shown.empty()) return;
  const bool horizontal = axis_ == LayoutAxis::horizontal;
  const double length = horizontal ? bounds().width() : bounds().height();
  const double gaps = spacing_ * double(shown.size() - 1);
  // E.g. width 100, three shown views, spacing 5: gaps 10, share 30, origins 0, 35 and 70. A
  // length smaller than the gaps gives a share of 0, not a negative size.
  const double share = std::max(0.0, (length - gaps) / double(shown.size()));
  double offset = 0;
  for (const auto& child : shown) {
    child->setFrame(horizontal ? Rect::make(offset, 0, share, bounds().height())
                               : Rect::make(0, offset, bounds().width(), share));
    offset += share + spacing_;
  }
}

std::optional<std::string> StackView::screenText() const {
  if (axis_ != LayoutAxis::horizontal) return std::nullopt;
  std::vector<std::string> lines;
  for (const auto& child : subviews()) collectLines(*child, lines);
  if (lines.empty()) return std::nullopt;
  std::string out = lines.front();
  for (size_t i = 1; i < lines.size(); ++i) out += "  " + lines[i];
  return out;
}

bool StackView::setValueForKey(std::string_view key, const Json& value) {
  if (key == "axis") {
    auto axis = enumFromLayoutValue<LayoutAxis>(value, {{"horizontal", LayoutAxis::horizontal},
                                                        {"vertical", LayoutAxis::vertical}});
    return applyLayoutValue(axis, [this](LayoutAxis a) { setAxis(a); });
  }
  if (key == "spacing") return applyLayoutValue(numberFromLayoutValue(value), [this](double d) { setSpacing(d); });
  return View::setValueForKey(key, value);
}

}  // namespace platform
