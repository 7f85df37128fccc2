/*
 * Pulls simulated motion samples on demand. Starting records the start time and a tick length.
 * Each read counts the whole ticks since the start and asks SimulatedMotion for the acceleration
 * at the last tick reached.
 */
#include "qor/platform/devices/CMMotionManager.h"

#include <algorithm>

#include "qor/platform/devices/SimulatedMotion.h"

namespace platform::inline qor_v2 {

bool CMMotionManager::isDeviceMotionAvailable() const { return SimulatedMotion::isAvailable(); }

void CMMotionManager::startDeviceMotionUpdates() {
  if (active_ || !SimulatedMotion::isAvailable()) return;
  active_ = true;
  start_ = Clock::now();
  // Keeps the tick at least one Duration unit, so the division in deviceMotion never divides by
  // zero.
  tick_ = std::max(seconds(interval_), Duration(1));
}

std::optional<CMDeviceMotion> CMMotionManager::deviceMotion() const {
  if (!active_) return std::nullopt;
  const auto ticks = (Clock::now() - start_) / tick_;
  if (ticks < 1) return std::nullopt;
  // Snaps to the last tick boundary: with a 10 ms tick and 25 ms elapsed, ticks is 2 and the
  // sample is taken at start plus 20 ms.
  const TimePoint sampledAt = start_ + ticks * tick_;
  return CMDeviceMotion{SimulatedMotion::userAccelerationAt(sampledAt), toSeconds(sampledAt.time_since_epoch())};
}

}  // namespace platform
