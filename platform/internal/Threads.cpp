#include "qor/platform/internal/Threads.h"

#include <pthread.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "qor/platform/SystemLog.h"

namespace platform::inline qor_v2::detail {

AsyncSignalsBlocked::AsyncSignalsBlocked() {
  sigset_t all;
  sigfillset(&all);
  for (int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&all, synchronous);
  pthread_sigmask(SIG_BLOCK, &all, &previous_);
}

AsyncSignalsBlocked::~AsyncSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

namespace {

// How long an exit waits for our threads: long enough for a job under way (a key pair, a
// handshake) to finish, short enough that an exit never looks like a hang.
constexpr auto kExitWait = std::chrono::seconds(2);

thread_local bool tOurs = false;

}  // namespace

// Never destroyed: threads end, and the exit handler runs, while statics are torn down.
struct ThreadRegistry {
  std::mutex mutex;
  std::condition_variable ended;
  std::vector<ExitWake*> wakes;
  int live = 0;
  std::atomic<bool> exiting{false};
  // The exit handler stopped waiting: OpenSSL may be gone by the time a late thread ends.
  bool gaveUp = false;
  // The process our threads run in. A child that fork() made of it inherits the exit handler but
  // none of the threads, and perhaps a mutex that one of them held.
  std::atomic<pid_t> owner{0};

  static ThreadRegistry& instance() {
    static auto* registry = new ThreadRegistry();
    return *registry;
  }

  // The exit handler. Runs on the thread that called exit, which may be one of ours.
  static void endThreads() {
    auto& r = instance();
    if (::getpid() != r.owner) return;
    std::unique_lock lock(r.mutex);
    r.exiting.store(true, std::memory_order_release);
    for (ExitWake* wake : r.wakes) wake->wake_();
    const int self = tOurs ? 1 : 0;
    if (r.ended.wait_for(lock, kExitWait, [&] { return r.live <= self; })) return;
    r.gaveUp = true;
    const int left = r.live - self;
    lock.unlock();
    systemLog(LogLevel::warning, "exit: " + std::to_string(left) + " SDK thread(s) still busy after " +
                                     std::to_string(kExitWait.count()) + " s; the process exits anyway");
  }
};

bool processExiting() { return ThreadRegistry::instance().exiting.load(std::memory_order_acquire); }

ExitWake::ExitWake(std::function<void()> wake) : wake_(std::move(wake)) {
  auto& r = ThreadRegistry::instance();
  std::lock_guard lock(r.mutex);
  r.wakes.push_back(this);
}

ExitWake::~ExitWake() {
  auto& r = ThreadRegistry::instance();
  std::lock_guard lock(r.mutex);
  r.wakes.erase(std::find(r.wakes.begin(), r.wakes.end(), this));
}

void threadStarting() {
  static std::once_flag once;
  std::call_once(once, [] {
    // OpenSSL registers its exit-time cleanup when it is first set up; set up here, with what its
    // first TLS use would ask for, it has registered before us, so ours runs first. (Asking for no
    // option at all sets nothing up.)
    OPENSSL_init_ssl(0, nullptr);
    ThreadRegistry::instance().owner = ::getpid();
    std::atexit(&ThreadRegistry::endThreads);
  });
  auto& r = ThreadRegistry::instance();
  std::lock_guard lock(r.mutex);
  ++r.live;
}

void threadStartFailed() {
  auto& r = ThreadRegistry::instance();
  std::lock_guard lock(r.mutex);
  --r.live;
  r.ended.notify_all();
}

void markThreadAsOurs() { tOurs = true; }

void threadEnded() {
  auto& r = ThreadRegistry::instance();
  std::lock_guard lock(r.mutex);
  // OpenSSL frees a thread's own state when the thread is gone, which would be after the exit
  // handler counted it out; freed here, it is gone before OpenSSL's cleanup can run.
  if (!r.gaveUp) OPENSSL_thread_stop();
  --r.live;
  r.ended.notify_all();
}

}  // namespace platform::detail
