/*
 * Handles SIGINT and SIGTERM on one detached thread that waits for them with sigwait, so the
 * cleanup runs as ordinary code, not inside a signal handler. The setters record the scratch
 * folder and the server pid under a mutex. endDemo copies both under that lock, stops the server,
 * removes the folder and leaves with _exit.
 */
#include "tools/demo/Interrupt.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "tools/demo/Console.h"

namespace demo::interrupt {

namespace {

struct Registered {
  std::mutex mutex;
  std::string scratch;
  pid_t server = -1;
};

Registered& registered() {
  static auto* r = new Registered;  // never destroyed: the waiting thread may outlive main
  return *r;
}

void stopServer(pid_t pid) {
  // The registered pid is -1 when nothing is registered, so this guard also covers the case where
  // no server was ever started.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);  // the reference server stops quietly on it
  int status = 0;
  // 150 tries of 20 ms give the server about three seconds to exit after SIGTERM before it is
  // killed. waitpid also reaps the process in both cases.
  for (int i = 0; i < 150; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

[[noreturn]] void endDemo(int signal) {
  Console::line(std::string("\ninterrupted (") + (signal == SIGINT ? "Ctrl-C" : "SIGTERM") +
                "): the demo stops; the server is stopped and the scratch folder removed");
  std::string scratch;
  pid_t server;
  {
    std::lock_guard lock(registered().mutex);
    scratch = registered().scratch;
    server = registered().server;
  }
  stopServer(server);
  std::error_code ignored;
  if (!scratch.empty()) std::filesystem::remove_all(scratch, ignored);
  // Nothing else may run: the main thread is anywhere, a prompt's read or a flow included.
  ::_exit(kExitStatus);
}

}  // namespace

void install() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals] {
    int signal = 0;
    // A nonzero result is an error with no signal taken, so the thread simply waits again.
    while (sigwait(&signals, &signal) != 0) {
    }
    endDemo(signal);
  }).detach();
}

void setScratchFolder(const std::string& folder) {
  std::lock_guard lock(registered().mutex);
  registered().scratch = folder;
}

void setServerPid(pid_t pid) {
  std::lock_guard lock(registered().mutex);
  registered().server = pid;
}

}  // namespace demo::interrupt
