/*
 * Stores the sensor's availability and a time-sorted list of acceleration changes under one mutex.
 * Each setter inserts a change at its moment. userAccelerationAt returns the latest change at or
 * before the time it is given, or zero acceleration when there is none.
 */
#include "qor/platform/devices/SimulatedMotion.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::inline qor_v2 {
namespace {

struct MotionState {
  std::mutex mutex;
  bool available = true;
  std::vector<std::pair<TimePoint, CMAcceleration>> changes;  // in time order
};

MotionState& state() {
  static auto* s = new MotionState;
  return *s;
}

void addChange(TimePoint at, const CMAcceleration& acceleration) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // After every change at the same moment: the last one set wins.
  auto it = std::upper_bound(s.changes.begin(), s.changes.end(), at,
                             [](TimePoint t, const auto& change) { return t < change.first; });
  s.changes.insert(it, {at, acceleration});
}

}  // namespace

void SimulatedMotion::reset() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.available = true;
  s.changes.clear();
}

void SimulatedMotion::setAvailable(bool available) {
  std::lock_guard lock(state().mutex);
  state().available = available;
}

void SimulatedMotion::setUserAcceleration(const CMAcceleration& acceleration) { addChange(Clock::now(), acceleration); }

void SimulatedMotion::setUserAccelerationAfter(Duration delay, const CMAcceleration& acceleration) {
  addChange(Clock::now() + delay, acceleration);
}

bool SimulatedMotion::isAvailable() {
  std::lock_guard lock(state().mutex);
  return state().available;
}

CMAcceleration SimulatedMotion::userAccelerationAt(TimePoint time) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // upper_bound finds the first change strictly later than the time, and the one before it is in
  // force. With changes at 0 s and 5 s, a time of 5 s picks the 5 s change and a time of 4 s picks
  // the 0 s one.
  auto it = std::upper_bound(s.changes.begin(), s.changes.end(), time,
                             [](TimePoint t, const auto& change) { return t < change.first; });
  // No change at or before the time means the device lies still, so the zero vector is returned.
  if (it == s.changes.begin()) return {};
  return std::prev(it)->second;
}

}  // namespace platform
