/*
 * Checks that an object is used from one sequence: the main queue, or the first queue or thread
 * that uses it, identified by an address stored atomically in bound_. A failed check prints where
 * and aborts.
 */
#include "qor/platform/SequenceChecker.h"

#include <cstdio>
#include <cstdlib>

#include "qor/platform/Queue.h"

namespace platform::inline qor_v2 {
namespace {


// One address per sequence: the queue, or a per-thread object for a thread outside any queue.
uintptr_t currentSequence() {
  if (SequenceChecker::isOnMainQueue()) return reinterpret_cast<uintptr_t>(MainQueue::shared().get());
  // Serial queues move between pool threads, so the queue, not the thread, is the identity.
  if (const Queue* queue = Queue::current()) return reinterpret_cast<uintptr_t>(queue);
  static thread_local const char thread = 0;
  return reinterpret_cast<uintptr_t>(&thread);
}

}  // namespace

bool SequenceChecker::isOnMainQueue() {
  const auto& main = MainQueue::shared();
  return main->isCurrent() || main->isBoundToCurrentThread();
}

bool SequenceChecker::calledOnValidSequence() const {
  if (binding_ == Binding::mainQueue) return isOnMainQueue();
  const uintptr_t current = currentSequence();
  uintptr_t expected = 0;
  // The first caller stores its sequence while bound_ is 0; a failed exchange leaves the stored
  // value in expected.
  if (bound_.compare_exchange_strong(expected, current, std::memory_order_acq_rel)) return true;
  return expected == current;
}

void SequenceChecker::detach() {
  // Zero lets the next call bind anew.
  if (binding_ == Binding::firstUse) bound_.store(0, std::memory_order_release);
}

void SequenceChecker::rebindIfOnMainQueue() {
  if (binding_ == Binding::firstUse && isOnMainQueue()) {
    bound_.store(reinterpret_cast<uintptr_t>(MainQueue::shared().get()), std::memory_order_release);
  }
}

void SequenceChecker::fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "Sequence check failed: %s (%s:%d)\n", what, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace platform
