// A host app that embeds the SDK as a banking app would, and that does with its own process what
// such an app may do: set signal dispositions, wait for signals, start helpers, exit at any moment.
// HostProcessTest runs it and judges what the host sees.
//
//   qor_host_process MODE KEYCHAIN SERVER-URL SERVER-KEY CA.pem WSS-URL|- [SESSION-ID [ARGUMENT]]
//
// Modes (each but "enroll" authorizes SESSION-ID, tapping Confirm, over WSS when a URL is given):
//   enroll               enrolls the device kept in KEYCHAIN.
//   authorize            authorizes; exit 0 when approved.
//   exit-<moment>        leaves by exit(7) at that moment: start (the call has returned), delay
//                        (ARGUMENT ms later), shown (the screen is up), tapped (the answer is on its
//                        way), completion (inside the completion).
//   return-<moment>      the same, by returning 7 from main.
//   sigpipe-ignore, sigpipe-handler
//                        sets SIGPIPE's disposition before any SDK call and checks, all along on a
//                        thread of its own and after the flows, that it stays what it set.
//   sigterm              after authorizing, blocks SIGTERM and takes it by sigwait, answering
//                        "signal N" to each of ARGUMENT signals.
//   helper               after authorizing (its connections are up), prints the descriptors it had
//                        before its first SDK call and runs `ls -l /proc/self/fd` by system().
//   fork                 after authorizing, forks a child that exits at once (it does not use the
//                        SDK), and prints "child exit N"; every SDK log line goes to standard output.
//
// At an exit it says when OpenSSL's own exit-time cleanup runs ("OpenSSL cleaned up"): the host's
// OpenSSL is left as the host set it up.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include <openssl/crypto.h>

#include <qor/common/storage/QORCommonData.h>
#include <qor/platform/SystemLog.h>
#include <qor/platform/http/URLSession.h>
#include <qor/platform/security/TrustStore.h>
#include <qor/platform/ui/Interaction.h>
#include <qor/platform/ui/ViewController.h>
#include <qor/platform/ui/Window.h>
#include <qor/sdk/QOR.h>

namespace {

constexpr int kChosenExit = 7;

struct Arguments {
  std::string mode, keychain, host, serverKey, ca, webSocket;
  int64_t sessionId = 0;
  int argument = 0;
};

std::atomic<int> gHandled{0};

bool gForkedChild = false;
void onSignal(int) { gHandled.fetch_add(1); }

bool sameDisposition(const struct sigaction& a, const struct sigaction& b) { return a.sa_handler == b.sa_handler; }

// Sets SIGPIPE's disposition again and again and reads it back, while the SDK runs: a change of the
// SDK's, however short, shows as a disagreement.
class DispositionWatch {
 public:
  explicit DispositionWatch(const struct sigaction& wanted) : wanted_(wanted) {
    sigaction(SIGPIPE, &wanted_, nullptr);
    thread_ = std::thread([this] {
      while (!stop_) {
        sigaction(SIGPIPE, &wanted_, nullptr);
        struct sigaction now {};
        sigaction(SIGPIPE, nullptr, &now);
        if (!sameDisposition(now, wanted_)) disagreements_.fetch_add(1);
      }
    });
  }
  // How often it disagreed; then checks once more without setting.
  int stop() {
    stop_ = true;
    thread_.join();
    struct sigaction now {};
    sigaction(SIGPIPE, nullptr, &now);
    return disagreements_ + (sameDisposition(now, wanted_) ? 0 : 1);
  }

 private:
  struct sigaction wanted_;
  std::atomic<bool> stop_{false};
  std::atomic<int> disagreements_{0};
  std::thread thread_;
};

std::string inheritedDescriptors() {
  std::string list;
  for (int fd = 0; fd < 1024; ++fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) list += " " + std::to_string(fd);
  }
  return list;
}

class Host {
 public:
  explicit Host(Arguments arguments) : a_(std::move(arguments)) {}

  int run() {
    std::optional<DispositionWatch> watch;
    if (a_.mode.starts_with("sigpipe-")) {
      struct sigaction wanted {};
      wanted.sa_handler = a_.mode == "sigpipe-ignore" ? SIG_IGN : onSignal;
      sigemptyset(&wanted.sa_mask);
      watch.emplace(wanted);
    }
    const std::string before = inheritedDescriptors();

    setenv("QOR_KEYCHAIN_PATH", a_.keychain.c_str(), 1);
    if (!platform::URLSession::shared()->addTrustAnchorCertificates(a_.ca) ||
        !platform::TrustStore::addTestAnchorsFromFile(a_.ca)) {
      std::cout << "no PEM certificate in " << a_.ca << std::endl;
      return 2;
    }
    // Kept with the device: an HTTPS run after a WSS one must forget it.
    qor::QORCommonData::setWebSocketHost(a_.webSocket == "-" ? std::nullopt : std::optional(a_.webSocket));
    appScreen_ = std::make_shared<platform::ViewController>();
    window_ = std::make_shared<platform::Window>();
    window_->setRootViewController(appScreen_);
    window_->makeKeyAndVisible();

    if (a_.mode == "enroll") return enroll() ? 0 : 1;
    const std::string how = a_.mode.substr(0, a_.mode.find('-'));
    if (how == "exit" || how == "return") return authorizeAndLeave(a_.mode.substr(how.size() + 1), how == "exit");

    if (!authorize()) return 1;
    if (watch) return sigpipeKept(watch->stop());
    if (a_.mode == "sigterm") return takeSignals();
    if (a_.mode == "helper") {
      std::cout << "before:" << before << std::endl;
      return std::system("ls -l /proc/self/fd") == 0 ? 0 : 1;
    }
    if (a_.mode == "fork") return forkChildThatExits();
    return a_.mode == "authorize" ? 0 : 2;
  }

 private:
  bool enroll() {
    qor::QORModule::updateDeviceToken(std::string("host-process-token"));
    std::optional<qor::QORStatus> status;
    qor::QORModule::startEnrollmentWithHost(a_.host, /*invisibly=*/true, std::string("host-process"),
                                            qor::DefaultResourceProvider::create(), a_.serverKey,
                                            [&](qor::QORStatus s) { status = s; });
    mainQueue()->runUntil([&] { return status.has_value(); }, platform::seconds(60));
    std::cout << "enrollment " << (status ? std::to_string(*status) : "none") << std::endl;
    return status == qor::QORStatusSuccess;
  }

  void start(std::function<void(qor::QORStatus)> done) {
    qor::QORModule::startAuthorizationWithTheme(
        qor::QORTheme::create("Host"), a_.sessionId, nullptr, nullptr,
        [done = std::move(done)](bool, qor::QORStatus status, std::shared_ptr<qor::TransactionInfo>) { done(status); });
  }

  bool shown() const {
    auto top = platform::topPresentedViewController();
    return top && top != appScreen_ && top->isAppeared() && top->window() &&
           !top->window()->isTransitionInProgress() && platform::findButtonWithTitle(top->view(), "Confirm");
  }

  // Runs the main queue until the Confirm screen is up, or the flow ended.
  bool waitShown(const std::optional<qor::QORStatus>& status) {
    mainQueue()->runUntil([&] { return status.has_value() || shown(); }, platform::seconds(30));
    return !status && shown();
  }

  bool authorize() {
    std::optional<qor::QORStatus> status;
    start([&](qor::QORStatus s) { status = s; });
    if (waitShown(status)) platform::tapButtonWithTitle("Confirm");
    mainQueue()->runUntil([&] { return status.has_value(); }, platform::seconds(30));
    std::cout << "authorization " << (status ? std::to_string(*status) : "none") << std::endl;
    return status == qor::QORStatusSuccess;
  }

  int authorizeAndLeave(const std::string& moment, bool byExit) {
    auto leave = [&] {
      std::cout << "leaving at " << moment << std::endl;
      if (byExit) std::exit(kChosenExit);
      return kChosenExit;
    };
    std::optional<qor::QORStatus> status;
    start([&](qor::QORStatus s) {
      status = s;
      if (moment == "completion" && byExit) leave();
    });
    if (moment == "start") return leave();
    if (moment == "delay") {
      mainQueue()->runFor(std::chrono::milliseconds(a_.argument));
      return leave();
    }
    if (!waitShown(status)) {
      std::cout << "no screen" << std::endl;
      return 1;
    }
    if (moment == "shown") return leave();
    platform::tapButtonWithTitle("Confirm");
    if (moment == "tapped") return leave();
    mainQueue()->runUntil([&] { return status.has_value(); }, platform::seconds(30));
    return status ? leave() : 1;
  }

  int sigpipeKept(int disagreements) {
    std::cout << "disagreements " << disagreements << std::endl;
    // A write to a pipe nobody reads: the host's disposition decides what happens.
    int ends[2];
    if (pipe(ends) != 0) return 1;
    close(ends[0]);
    const bool failed = write(ends[1], "x", 1) < 0 && errno == EPIPE;
    std::cout << "write " << (failed ? "EPIPE" : "other") << ", handled " << gHandled << std::endl;
    return disagreements == 0 && failed ? 0 : 1;
  }

  // The child holds none of the SDK's threads; its exit must not wait for them.
  static int forkChildThatExits() {
    platform::setSystemLogSink([](platform::LogLevel, std::string_view line) {
      const std::string text = "log: " + std::string(line) + "\n";
      [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
    });
    std::cout << std::flush;
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
      gForkedChild = true;
      std::exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return 1;
    std::cout << "child exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) << std::endl;
    return 0;
  }

  int takeSignals() {
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
    std::cout << "waiting" << std::endl;
    for (int i = 1; i <= a_.argument; ++i) {
      int signal = 0;
      if (sigwait(&terminate, &signal) != 0) return 1;
      std::cout << "signal " << i << std::endl;
    }
    return 0;
  }

  static std::shared_ptr<platform::MainQueue> mainQueue() { return platform::MainQueue::shared(); }

  Arguments a_;
  std::shared_ptr<platform::ViewController> appScreen_;
  std::shared_ptr<platform::Window> window_;
};

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// A forked child has the parent's heap but none of its threads: what only their stacks reached would
// count as leaked at the child's exit.
extern "C" int __lsan_is_turned_off() { return gForkedChild ? 1 : 0; }
#endif

// Called by OpenSSL's own exit-time cleanup, as the host's handlers are.
void reportOpenSSLCleanup() {
  constexpr char kLine[] = "OpenSSL cleaned up\n";
  [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, kLine, sizeof kLine - 1);
}

int main(int argc, char** argv) {
  OPENSSL_atexit(reportOpenSSLCleanup);
  if (argc < 7) {
    std::cerr << "usage: qor_host_process MODE KEYCHAIN SERVER-URL SERVER-KEY CA.pem WSS-URL|- [SESSION-ID [ARGUMENT]]\n";
    return 2;
  }
  Arguments arguments{argv[1], argv[2], argv[3], argv[4], argv[5], argv[6]};
  if (argc > 7) arguments.sessionId = std::atoll(argv[7]);
  if (argc > 8) arguments.argument = std::atoi(argv[8]);
  return Host(std::move(arguments)).run();
}
