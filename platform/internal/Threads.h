// Threads of the SDK's own. The host owns the process's signals: a thread we start must never be the
// one a signal meant for the host's sigwait or signalfd lands on, so it blocks every asynchronous
// signal from its first instruction (the mask is set in the creating thread around the creation and
// inherited, which leaves no window). The synchronous ones stay deliverable, since blocking them
// would turn a fault into a hang or an abort without the host's handler.
#pragma once

#include <signal.h>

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

template <class Body>
std::thread startThread(Body&& body) {
  AsyncSignalsBlocked blocked;
  return std::thread(std::forward<Body>(body));
}

}  // namespace platform::detail
