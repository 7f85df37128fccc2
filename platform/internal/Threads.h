// Threads of the SDK's own, as a guest in the host's process.
//
// Signals: the host owns them. A thread we start must never be the one a signal meant for the
// host's sigwait or signalfd lands on, so it blocks every asynchronous signal from its first
// instruction (the mask is set in the creating thread around the creation and inherited, which
// leaves no window). The synchronous ones stay deliverable, since blocking them would turn a fault
// into a hang or an abort without the host's handler.
//
// Exit: the host may exit at any moment, and its exit-time cleanup (OpenSSL's, the statics') frees
// what our threads use. So every thread we start ends first: an exit handler, registered after
// OpenSSL's own and therefore run before it, marks the process as exiting, wakes each thread's wait
// (`ExitWake`) and waits, within a bound, until they have all ended. A thread's loop checks
// `processExiting` at its waits and returns; work not yet done is dropped, as at a kill. A thread
// that would start after that runs nothing.
#pragma once

#include <signal.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace platform::inline qor_v2::detail {

// Blocks the asynchronous signals in the calling thread while it lives, then restores its mask.
class AsyncSignalsBlocked {
 public:
  AsyncSignalsBlocked();
  ~AsyncSignalsBlocked();
  AsyncSignalsBlocked(const AsyncSignalsBlocked&) = delete;
  AsyncSignalsBlocked& operator=(const AsyncSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// True once the process has begun to exit: a thread of ours returns at its next wait.
bool processExiting();

// Ends the waits of the thread that holds it when the process begins to exit. `wake` must be safe
// to call from any thread while this lives, and must not start anything: it sets a descriptor or
// notifies a condition (taking the condition's mutex first, so that a check of `processExiting`
// just before the wait cannot miss it).
class ExitWake {
 public:
  explicit ExitWake(std::function<void()> wake);
  ~ExitWake();
  ExitWake(const ExitWake&) = delete;
  ExitWake& operator=(const ExitWake&) = delete;

 private:
  friend struct ThreadRegistry;
  std::function<void()> wake_;
};

// Wakes every waiter of `cv`: the mutex is taken first, so that a waiter between its check and its
// wait cannot miss the wake-up.
inline void wakeWaiters(std::mutex& mutex, std::condition_variable& cv) {
  { std::lock_guard lock(mutex); }
  cv.notify_all();
}

// Counts a thread of ours in (before it exists, so the exit handler cannot miss it) and out.
void threadStarting();
void threadStartFailed();
// Runs on the ending thread, after its body and everything it captured are gone.
void threadEnded();
void markThreadAsOurs();

template <class Body>
std::thread startThread(Body&& body) {
  threadStarting();
  AsyncSignalsBlocked blocked;
  try {
    return std::thread([body = std::forward<Body>(body)]() mutable {
      markThreadAsOurs();
      {
        auto run = std::move(body);
        if (!processExiting()) run();
      }
      threadEnded();
    });
  } catch (...) {
    threadStartFailed();
    throw;
  }
}

}  // namespace platform::detail
