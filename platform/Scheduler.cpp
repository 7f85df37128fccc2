/*
 * Keeps every delayed block and repeating timer of the process in two deadline heaps, one for
 * main-queue targets and one for all other queues, and supplies platform::Clock's time, real or
 * virtual. In real time a detached thread fires the non-main heap, while main entries wait for
 * fireDueMainTimers and wakeMain signals when the earliest of them changes. In virtual time
 * nothing fires until advance() walks both heaps in deadline order. Firing posts the block to its
 * queue, and a repeating entry is pushed again for its next tick; taskQueued/taskDone count blocks
 * in flight so tests can wait for idle.
 */
#include "qor/platform/internal/Scheduler.h"

#include <algorithm>

#include "qor/platform/internal/Threads.h"

namespace platform::inline qor_v2 {
namespace detail {

Scheduler& Scheduler::instance() {
  // Never destroyed: queues and their threads may still post during process exit.
  static Scheduler* scheduler = new Scheduler();
  return *scheduler;
}

Scheduler::Scheduler() {
  // The thread lives as long as the process, so it is detached.
  thread_ = startThread([this] { run(); });
  thread_.detach();
}

// Callers hold mutex_.
TimePoint Scheduler::nowLocked() const { return virtual_ ? virtualNow_ : std::chrono::steady_clock::now(); }

TimePoint Scheduler::now() {
  std::lock_guard lock(mutex_);
  return nowLocked();
}

WallTime Scheduler::wallNow() {
  std::lock_guard lock(mutex_);
  if (!virtual_) return std::chrono::system_clock::now();
  // In virtual time the wall clock is the virtual steady time plus wallShift_, so it reads the
  // real wall time when virtual time began and then moves only with advance or jump.
  return WallTime(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                      virtualNow_.time_since_epoch())) + wallShift_;
}

bool Scheduler::isVirtual() {
  std::lock_guard lock(mutex_);
  return virtual_;
}

void Scheduler::setVirtual(bool on) {
  {
    std::lock_guard lock(mutex_);
    if (on == virtual_) return;
    if (on) {
      // Virtual time starts at the real steady time, so entries already scheduled keep their
      // distance from now.
      virtualNow_ = std::chrono::steady_clock::now();
      wallShift_ = std::chrono::system_clock::now().time_since_epoch() -
                   std::chrono::duration_cast<std::chrono::system_clock::duration>(virtualNow_.time_since_epoch());
    }
    virtual_ = on;
  }
  // Both wakes come after the lock is released: the timer thread stops waiting on a real deadline,
  // and the main loop rereads the mode.
  timerCv_.notify_all();
  wakeMain();
}

void Scheduler::setMainWaker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  mainWaker_ = std::move(waker);
}

void Scheduler::wakeMain() {
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    // The waker is copied under the lock and called outside it, so it may call back into the
    // scheduler without deadlocking on mutex_.
    waker = mainWaker_;
  }
  mainVersion_.fetch_add(1, std::memory_order_acq_rel);
  if (waker) waker();
}

bool Scheduler::pushLocked(Entry entry) {
  Heap& heap = entry.onMain ? mainHeap_ : heap_;
  const bool onMain = entry.onMain;
  const uint64_t seq = entry.seq;
  heap.push_back(std::move(entry));
  std::push_heap(heap.begin(), heap.end(), Later());
  // True only when a main-queue entry, found by its unique seq, now sits at the front of its heap:
  // only then must the main loop wake earlier.
  return onMain && heap.front().seq == seq;
}

void Scheduler::schedule(TimePoint deadline, Duration interval, std::weak_ptr<Queue> target, Task task,
                         std::shared_ptr<TimerState> state, bool onMain) {
  bool earliestOnMain;
  {
    std::lock_guard lock(mutex_);
    earliestOnMain = pushLocked(
        Entry{deadline, nextSeq_++, interval, std::move(target), std::move(task), std::move(state), onMain});
  }
  if (onMain) {
    // Other entries always notify the timer thread, which recomputes its wait.
    if (earliestOnMain) wakeMain();
  } else {
    timerCv_.notify_all();
  }
}

Scheduler::Entry Scheduler::popLocked(Heap& heap) {
  std::pop_heap(heap.begin(), heap.end(), Later());
  Entry entry = std::move(heap.back());
  heap.pop_back();
  return entry;
}

void Scheduler::pruneLocked(Heap& heap) {
  while (!heap.empty() && heap.front().state && !heap.front().state->valid) popLocked(heap);
}

Scheduler::Heap* Scheduler::earliestLocked() {
  if (heap_.empty()) return mainHeap_.empty() ? nullptr : &mainHeap_;
  if (mainHeap_.empty()) return &heap_;
  return Later()(heap_.front(), mainHeap_.front()) ? &mainHeap_ : &heap_;
}

std::optional<TimePoint> Scheduler::nextDeadline() {
  std::lock_guard lock(mutex_);
  pruneLocked(heap_);
  pruneLocked(mainHeap_);
  if (Heap* heap = earliestLocked()) return heap->front().deadline;
  return std::nullopt;
}

std::optional<TimePoint> Scheduler::nextMainDeadline() {
  std::lock_guard lock(mutex_);
  // In virtual time advance() fires main entries, so the main loop gets no real deadline.
  if (virtual_) return std::nullopt;
  pruneLocked(mainHeap_);
  if (mainHeap_.empty()) return std::nullopt;
  return mainHeap_.front().deadline;
}

void Scheduler::fireDueMainTimers() {
  for (;;) {
    Entry entry{};
    TimePoint now;
    {
      std::lock_guard lock(mutex_);
      if (virtual_ || mainHeap_.empty()) return;
      now = std::chrono::steady_clock::now();
      if (mainHeap_.front().deadline > now) return;
      // Each entry is popped under the lock and fired without it, since fire() posts to a queue
      // and re-locks to push a repeat.
      entry = popLocked(mainHeap_);
    }
    fire(std::move(entry), now);
  }
}

void Scheduler::fire(Entry entry, TimePoint now) {
  if (entry.state && !entry.state->valid) return;
  auto queue = entry.target.lock();
  if (!queue) return;
  if (entry.interval <= Duration::zero()) {
    queue->post(std::move(entry.task));
    return;
  }
  queue->post(entry.task);  // a repeating timer keeps its block for the next tick
  auto next = entry.deadline + entry.interval;
  // Skips missed ticks and keeps the phase: deadline 0, interval 10, now 35 gives next 10, then 10
  // + ((35 - 10) / 10 + 1) * 10 = 40.
  if (next <= now) next += ((now - next) / entry.interval + 1) * entry.interval;
  entry.deadline = next;
  std::lock_guard lock(mutex_);
  // A fresh seq on every push, so pushLocked can recognise this entry at the front.
  entry.seq = nextSeq_++;
  pushLocked(std::move(entry));
}

void Scheduler::run() {
  const ExitWake exitWake([this] { wakeWaiters(mutex_, timerCv_); });
  std::unique_lock lock(mutex_);
  for (;;) {
    if (processExiting()) return;
    if (virtual_ || heap_.empty()) {
      // Virtual time moves only through advance(), which fires timers itself.
      timerCv_.wait(lock);
      continue;
    }
    auto now = std::chrono::steady_clock::now();
    if (const TimePoint due = heap_.front().deadline; due > now) {
      // A copy: the heap may grow (and move its entries) while this thread waits.
      timerCv_.wait_until(lock, due);
      continue;
    }
    Entry entry = popLocked(heap_);
    lock.unlock();
    // Fired outside the lock, with the time read before the pop.
    fire(std::move(entry), now);
    lock.lock();
  }
}

void Scheduler::advance(Duration d, bool stepping) {
  TimePoint target;
  {
    std::lock_guard lock(mutex_);
    if (!virtual_) return;
    target = virtualNow_ + d;
    // A jump moves the clock to the target first, so each timer fired sees the target time and a
    // repeating one skips the ticks it missed; stepping moves the clock to each deadline in turn.
    if (!stepping) virtualNow_ = target;
  }
  for (;;) {
    std::unique_lock lock(mutex_);
    Heap* heap = earliestLocked();
    if (!heap || heap->front().deadline > target) {
      virtualNow_ = target;
      return;
    }
    Entry entry = popLocked(*heap);
    if (stepping && entry.deadline > virtualNow_) virtualNow_ = entry.deadline;
    const TimePoint now = virtualNow_;
    lock.unlock();
    fire(std::move(entry), stepping ? now : target);
    // Stepping lets the posted block and what it posts finish, up to five seconds, before the next
    // timer fires.
    if (stepping) waitIdle(std::chrono::seconds(5));
  }
}

void Scheduler::taskQueued() {
  std::lock_guard lock(mutex_);
  ++inFlight_;
}

void Scheduler::taskDone() {
  bool idle;
  {
    std::lock_guard lock(mutex_);
    idle = --inFlight_ == 0;
  }
  if (idle) idleCv_.notify_all();
}

bool Scheduler::waitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // False when the limit passes with blocks still in flight.
  return idleCv_.wait_for(lock, limit, [this] { return inFlight_ == 0; });
}

}  // namespace detail

TimePoint Clock::now() { return detail::Scheduler::instance().now(); }
WallTime Clock::wallNow() { return detail::Scheduler::instance().wallNow(); }
bool Clock::isVirtual() { return detail::Scheduler::instance().isVirtual(); }

VirtualTime::VirtualTime() {
  assert(!Clock::isVirtual() && "VirtualTime is not nestable");
  detail::Scheduler::instance().setVirtual(true);
}
VirtualTime::~VirtualTime() { detail::Scheduler::instance().setVirtual(false); }
void VirtualTime::advance(Duration d) { detail::Scheduler::instance().advance(d, /*stepping=*/true); }
void VirtualTime::jump(Duration d) { detail::Scheduler::instance().advance(d, /*stepping=*/false); }
bool VirtualTime::waitForIdle(std::chrono::milliseconds limit) {
  return detail::Scheduler::instance().waitIdle(limit);
}

}  // namespace platform
