/*
 * Tracks a spinner's animating flag and ties its visibility to it: while hidesWhenStopped holds,
 * starting shows the view and stopping hides it, and the "animating" layout key goes through the
 * same calls.
 */
#include "qor/platform/ui/ActivityIndicatorView.h"

#include "qor/platform/ui/LayoutValues.h"

namespace platform::inline qor_v2 {

std::string ActivityIndicatorView::className() const { return "UIActivityIndicatorView"; }

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  if (hidesWhenStopped_) setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
  hidesWhenStopped_ = hides;
  // Only a stopped spinner changes visibility here: turning the option off on a hidden, stopped
  // spinner shows it, and while it animates the view stays as it is.
  if (!animating_) setHidden(hides);
}

std::optional<std::string> ActivityIndicatorView::screenText() const { return animating_ ? "(busy)" : "(idle)"; }

bool ActivityIndicatorView::setValueForKey(std::string_view key, const Json& value) {
  if (key == "animating") {
    return applyLayoutValue(boolFromLayoutValue(value), [this](bool b) { b ? startAnimating() : stopAnimating(); });
  }
  if (key == "hidesWhenStopped") {
    return applyLayoutValue(boolFromLayoutValue(value), [this](bool b) { setHidesWhenStopped(b); });
  }
  if (key == "color") return applyLayoutValue(colorFromLayoutValue(value), [this](Color c) { color_ = c; });
  return View::setValueForKey(key, value);
}

}  // namespace platform
