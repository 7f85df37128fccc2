/*
 * Holds the simulated main screen's size and scale in one process-wide state behind a mutex.
 * mainScreen returns a copy, so a Screen already taken does not change after a later
 * setMainScreen.
 */
#include "qor/platform/ui/Screen.h"

#include <mutex>

namespace platform::inline qor_v2 {
namespace {

constexpr Size kDefaultPoints{375, 812};
constexpr double kDefaultScale = 3;

struct ScreenState {
  std::mutex mutex;
  Size points = kDefaultPoints;
  double scale = kDefaultScale;
};

ScreenState& state() {
  // The state is never freed, so it stays usable during static destruction.
  static auto* s = new ScreenState;
  return *s;
}

}  // namespace

Screen Screen::mainScreen() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return Screen(s.points, s.scale);
}

void Screen::setMainScreen(Size points, double scale) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.points = points;
  s.scale = scale > 0 ? scale : 1;
}

void Screen::resetMainScreen() { setMainScreen(kDefaultPoints, kDefaultScale); }

}  // namespace platform
