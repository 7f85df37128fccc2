/*
 * Runs tasks on three kinds of queue: the main queue, pumped by the one thread bound to it through
 * runUntil or drain; serial queues, each handed to a fixed strand pool as one drain job at a time;
 * and the background queue, whose tasks go to a pool that grows while tasks outnumber idle
 * threads. Thread-locals record which queue is running. Delays and repeats go through the
 * Scheduler with weak references to queues, and the main loop fires main-queue timers itself.
 * Serial and background tasks are counted to the Scheduler with taskQueued and taskDone.
 */
#include "qor/platform/Queue.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "qor/platform/SequenceChecker.h"
#include "qor/platform/internal/Scheduler.h"
#include "qor/platform/internal/Threads.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace platform::inline qor_v2 {
namespace {

using detail::Scheduler;

// Set by CurrentQueueScope while a serial or background task runs on this thread.
thread_local const Queue* tCurrentQueue = nullptr;
// Nesting of runUntil and drain on this thread; above zero, the main queue is current.
thread_local int tMainDepth = 0;

class CurrentQueueScope {
 public:
  explicit CurrentQueueScope(const Queue* q) : previous_(std::exchange(tCurrentQueue, q)) {}
  ~CurrentQueueScope() { tCurrentQueue = previous_; }

 private:
  const Queue* previous_;
};

// Threads that serve the serial queues; a queue with work is handed to one of them at a time.
class StrandPool {
 public:
  static StrandPool& instance() {
    static StrandPool* pool = new StrandPool();  // never destroyed, see Scheduler
    return *pool;
  }
  void submit(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }

 private:
  StrandPool() {
    // A hardware count of 2, or 0 when unknown, gives 4 threads; 16 gives 8.
    const unsigned n = std::max(4u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < n; ++i) detail::startThread([this] { loop(); }).detach();
  }
  void loop() {
    const detail::ExitWake exitWake([this] { detail::wakeWaiters(mutex_, cv_); });
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return !jobs_.empty() || detail::processExiting(); });
        // On process exit a thread leaves even with jobs still queued.
        if (detail::processExiting()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
};

// Threads of the background queue: one more is started whenever every thread is busy, so a task that
// blocks never holds up the others (up to a generous cap).
class BlockingPool {
 public:
  static BlockingPool& instance() {
    static BlockingPool* pool = new BlockingPool();
    return *pool;
  }
  void submit(Task task) {
    bool spawn = false;
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      // With 1 idle thread and 2 tasks a new thread starts; threads never leave before process
      // exit, so at most 64 are started.
      if (idle_ < tasks_.size() && threads_ < kMaxThreads) {
        ++threads_;
        spawn = true;
      }
    }
    if (spawn) {
      detail::startThread([this] { loop(); }).detach();
    } else {
      cv_.notify_one();
    }
  }

 private:
  static constexpr size_t kMaxThreads = 64;
  void loop() {
    const detail::ExitWake exitWake([this] { detail::wakeWaiters(mutex_, cv_); });
    for (;;) {
      Task task;
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        cv_.wait(lock, [this] { return !tasks_.empty() || detail::processExiting(); });
        --idle_;
        if (detail::processExiting()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> tasks_;
  size_t threads_ = 0;
  size_t idle_ = 0;
};

}  // namespace

// --- Timer ---------------------------------------------------------------------------------------

void Timer::invalidate() { state_->valid = false; }
bool Timer::isValid() const { return state_->valid; }

// --- Queue ---------------------------------------------------------------------------------------

// The main queue's run loop fires its own timers (see Scheduler).
static bool isMainQueue(const Queue* queue) { return dynamic_cast<const MainQueue*>(queue) != nullptr; }

void Queue::postAfter(Duration delay, Task task) {
  // A negative delay counts as zero: the task is due at once.
  if (delay < Duration::zero()) delay = Duration::zero();
  auto& scheduler = Scheduler::instance();
  // Only a weak reference goes to the scheduler, so a pending task does not keep the queue alive.
  scheduler.schedule(scheduler.now() + delay, Duration::zero(), weak_from_this(), std::move(task), nullptr,
                     isMainQueue(this));
}

std::shared_ptr<Timer> Queue::scheduleRepeating(Duration interval, Task tick) {
  if (interval <= Duration::zero()) interval = std::chrono::milliseconds(1);
  auto state = std::make_shared<detail::TimerState>();
  // The validity is checked again on the queue, so no tick is delivered after invalidate().
  Task guarded = [state, tick = std::move(tick)] {
    if (state->valid) tick();
  };
  auto& scheduler = Scheduler::instance();
  scheduler.schedule(scheduler.now() + interval, interval, weak_from_this(), std::move(guarded), state,
                     isMainQueue(this));
  return std::make_shared<Timer>(state);
}

// --- MainQueue -----------------------------------------------------------------------------------

std::shared_ptr<MainQueue> MainQueue::shared() {
  // Built on first use and never freed; the main waker is registered then, once.
  static auto* queue = [] {
    auto* made = new std::shared_ptr<MainQueue>(new MainQueue());
    // A timer due before the loop's next wake-up wakes it, as a post does.
    Scheduler::instance().setMainWaker([main = made->get()] {
      // Notifying under the mutex means a runUntil that has checked its predicate is already
      // waiting, so the wake-up is not lost.
      std::lock_guard lock(main->mutex_);
      main->cv_.notify_all();
    });
    return made;
  }();
  return *queue;
}

void MainQueue::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  cv_.notify_all();
}

const Queue* Queue::current() {
  // Main-queue tasks run without a CurrentQueueScope, so the depth alone marks the main queue as
  // current.
  if (tMainDepth > 0) return MainQueue::shared().get();
  return tCurrentQueue;
}

bool MainQueue::isCurrent() const { return tMainDepth > 0 || tCurrentQueue == this; }

bool MainQueue::runOne() {
  Task task;
  {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  task();
  return true;
}

bool MainQueue::isBoundToCurrentThread() const {
  const std::thread::id bound = thread_.load(std::memory_order_acquire);
  // Before any binding, the process's initial thread, whose Linux thread id equals the process id,
  // counts as bound.
  if (bound == std::thread::id()) return syscall(SYS_gettid) == getpid();
  return bound == std::this_thread::get_id();
}

void MainQueue::bindToCurrentThread() {
  std::thread::id bound;
  // Only the first caller binds; for later callers the exchange fails and leaves the bound id in
  // bound.
  if (thread_.compare_exchange_strong(bound, std::this_thread::get_id(), std::memory_order_acq_rel)) return;
#if QOR_DCHECK_IS_ON
  if (bound != std::this_thread::get_id()) {
    SequenceChecker::fail("the main queue is run from a thread other than the one that first ran it", __FILE__,
                          __LINE__);
  }
#endif
}

// Each round checks done, fires due main timers and runs at most one task; only when nothing ran
// does it wait, in real time or by advancing virtual time.
bool MainQueue::runUntil(const std::function<bool()>& done, Duration timeout) {
  bindToCurrentThread();
  ++tMainDepth;
  struct Leave {
    ~Leave() { --tMainDepth; }
  } leave;
  auto& scheduler = Scheduler::instance();
  const TimePoint deadline = scheduler.now() + timeout;
  for (;;) {
    if (done()) return true;
    scheduler.fireDueMainTimers();
    if (runOne()) continue;
    const TimePoint now = scheduler.now();
    // done is asked once more, so a condition met by the last task still counts.
    if (now >= deadline) return done();
    if (scheduler.isVirtual()) {
      // Lets other queues finish, up to 5 s, before the clock moves; main tasks that this leaves
      // behind run first.
      scheduler.waitIdle(std::chrono::seconds(5));
      if (pendingCount() > 0) continue;
      auto next = scheduler.nextDeadline();
      // With now at 2 s, a deadline at 10 s and a timer at 3 s, the clock advances 1 s; with the
      // timer at 12 s, it advances 8 s.
      const TimePoint to = next && *next < deadline ? std::max(*next, now) : deadline;
      scheduler.advance(to - now, /*stepping=*/true);
      continue;
    }
    // Read before the next deadline, so that a timer scheduled in between is not slept through.
    const uint64_t timersSeen = scheduler.mainTimersVersion();
    // Wake up now and then even without a post, since `done` may watch state of other threads.
    TimePoint wakeAt = std::min(deadline, now + std::chrono::milliseconds(50));
    if (auto next = scheduler.nextMainDeadline()) wakeAt = std::min(wakeAt, *next);
    std::unique_lock lock(mutex_);
    cv_.wait_until(lock, wakeAt, [&] { return !tasks_.empty() || scheduler.mainTimersVersion() != timersSeen; });
  }
}

void MainQueue::runFor(Duration duration) {
  runUntil([] { return false; }, duration);
}

void MainQueue::drain() {
  bindToCurrentThread();
  ++tMainDepth;
  auto& scheduler = Scheduler::instance();
  // Stops at the first empty queue; timers that are not yet due are not waited for.
  do {
    scheduler.fireDueMainTimers();
  } while (runOne());
  --tMainDepth;
}

void MainQueue::clear() {
  // Tasks are destroyed after the lock is released, so their captures may post to the main queue.
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(tasks_);
  }
}

size_t MainQueue::pendingCount() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

// --- SerialQueue ---------------------------------------------------------------------------------

std::shared_ptr<SerialQueue> SerialQueue::create(std::string label) {
  return std::shared_ptr<SerialQueue>(new SerialQueue(std::move(label)));
}

void SerialQueue::post(Task task) {
  Scheduler::instance().taskQueued();
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    // Only the post that finds the queue unscheduled submits a drain, so one drain at a time runs
    // its tasks, in order.
    schedule = !std::exchange(scheduled_, true);
  }
  if (schedule) {
    // The pool keeps the queue alive while it has work, as a dispatch queue does.
    auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
    StrandPool::instance().submit([self] { self->drain(); });
  }
}

bool SerialQueue::isCurrent() const { return tCurrentQueue == this; }

void SerialQueue::drain() {
  CurrentQueueScope scope(this);
  // A bounded batch, then back of the line, so one busy queue cannot hold a pool thread forever.
  for (int i = 0; i < 64; ++i) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) {
        scheduled_ = false;
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    task = nullptr;  // captured objects go away on the queue, before it counts as idle
    Scheduler::instance().taskDone();
  }
  // scheduled_ stays true, so posts made meanwhile add no second drain.
  auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
  StrandPool::instance().submit([self] { self->drain(); });
}

void SerialQueue::sync(const Task& task) {
  assert(!isCurrent() && "sync on the current queue would deadlock");
  // These live on this stack; the notify happens under m, so the waiter cannot return and destroy
  // them before the posted task is done with them.
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  post([&] {
    task();
    std::lock_guard lock(m);
    finished = true;
    cv.notify_all();
  });
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return finished; });
}

// --- BackgroundQueue -----------------------------------------------------------------------------

std::shared_ptr<BackgroundQueue> BackgroundQueue::global() {
  static auto* queue = new std::shared_ptr<BackgroundQueue>(new BackgroundQueue());
  return *queue;
}

void BackgroundQueue::post(Task task) {
  Scheduler::instance().taskQueued();
  // A queue from global is never freed, so the captured this stays valid; the task is cleared
  // inside the scope, before taskDone.
  BlockingPool::instance().submit([this, task = std::move(task)]() mutable {
    {
      CurrentQueueScope scope(this);
      task();
      task = nullptr;
    }
    Scheduler::instance().taskDone();
  });
}

bool BackgroundQueue::isCurrent() const { return tCurrentQueue == this; }

}  // namespace platform
