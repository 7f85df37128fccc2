/*
 * Keeps one process-wide registry of live recorders; each record is copied into every recorder
 * registered at that moment, under the single mutex that also guards every recorder's list.
 */
#include "qor/platform/ui/TransitionLog.h"

#include <algorithm>
#include <mutex>

namespace platform::inline qor_v2 {
namespace {

struct RecorderState {
  std::mutex mutex;
  std::vector<TransitionRecorder*> recorders;
};

RecorderState& state() {
  // Never deleted, so recorders destroyed during static destruction still find the mutex.
  static auto* s = new RecorderState;
  return *s;
}

}  // namespace

TransitionRecorder::TransitionRecorder() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.recorders.push_back(this);
}

TransitionRecorder::~TransitionRecorder() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  std::erase(s.recorders, this);
}

std::vector<TransitionRecord> TransitionRecorder::records() const {
  std::lock_guard lock(state().mutex);
  return records_;
}

std::vector<TransitionRecord> TransitionRecorder::refusals() const {
  // Filters a copy taken under the lock, so the mutex is not held while filtering.
  auto all = records();
  std::erase_if(all, [](const TransitionRecord& r) { return r.kind != TransitionRecord::Kind::refused; });
  return all;
}

void TransitionRecorder::record(const TransitionRecord& record) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  for (auto* recorder : s.recorders) recorder->records_.push_back(record);
}

}  // namespace platform
