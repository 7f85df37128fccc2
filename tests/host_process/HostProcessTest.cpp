// The SDK as a guest in a host's process: the host program (HostProcess.cpp), linked as an
// embedding app, run against the reference server over HTTPS and WSS in the modes below, and
// judged by what its host sees: its exit status, its signal dispositions, the signals it waits for,
// what a helper it starts inherits, and its life after unloading the library.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qor/platform/http/URLSession.h"
#include "tests/http/support/RefServer.h"
#include "tests/support/TestSupport.h"
#include "tools/demo/DemoBackend.h"

namespace qortest {
namespace {

constexpr int kChosenExit = 7;
constexpr int kRunMs = 30000;  // a run that has not ended by then hangs

enum class Transport { https, wss };

struct HostRun {
  int exitCode = -1;
  bool hung = false;
  std::vector<std::string> lines;

  bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  std::string text() const {
    std::string all = "exit " + std::to_string(exitCode) + (hung ? " (hung, killed)" : "") + "\n";
    for (const auto& line : lines) all += "  " + line + "\n";
    return all;
  }
};

class HostProcess : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new RefServer();
    keychainDir_ = new TempDir();
    if (!server_->running()) return;
    platform::URLSession::shared()->addTrustAnchorCertificates(server_->caPath());
    enrolled_ = enroll("device");
  }
  static void TearDownTestSuite() {
    delete server_;
    delete keychainDir_;
  }
  void SetUp() override {
    ASSERT_TRUE(server_->running()) << "the reference server did not start";
    ASSERT_TRUE(enrolled_) << "the host program did not enroll";
  }

  // A device of its own, kept in the keychain file named after it; later runs use it.
  static bool enroll(const std::string& device) {
    keychain_ = (keychainDir_->path() / (device + ".sqlite")).string();
    const HostRun run = start({"enroll", "-"});
    EXPECT_EQ(run.exitCode, 0) << "enrolling " << device << "\n" << run.text();
    return run.exitCode == 0;
  }

  static int64_t newSession() {
    std::string error;
    auto session = demo::DemoBackend(server_->host()).requestTransaction("host-process", "confirm", error);
    EXPECT_TRUE(session) << error;
    return session.value_or(0);
  }

  // argv after the program: the mode, the WebSocket URL or "-", then the session and an argument.
  static std::vector<std::string> command(const std::vector<std::string>& tail) {
    std::vector<std::string> argv = {QOR_HOST_PROCESS, tail[0], keychain_,
                                     server_->host(), server_->pubVtnBase64(), server_->caPath(), tail[1]};
    argv.insert(argv.end(), tail.begin() + 2, tail.end());
    return argv;
  }

  static std::string webSocket(Transport transport) {
    return transport == Transport::wss ? server_->webSocketURL() : "-";
  }

  // Runs the host in `mode` on a new session; `each` sees every line as it comes.
  static HostRun authorize(const std::string& mode, Transport transport, std::vector<std::string> extra = {},
                       const std::function<void(ChildProcess&, const std::string&)>& each = nullptr) {
    std::vector<std::string> tail = {mode, webSocket(transport), std::to_string(newSession())};
    tail.insert(tail.end(), extra.begin(), extra.end());
    return start(tail, each);
  }

  static HostRun start(const std::vector<std::string>& tail,
                   const std::function<void(ChildProcess&, const std::string&)>& each = nullptr) {
    ChildProcess child(command(tail));
    HostRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunMs);
    for (std::string line;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        run.hung = true;
        break;
      }
      if (!child.readLine(line, static_cast<int>(left.count()))) {
        run.hung = std::chrono::steady_clock::now() >= deadline;
        break;
      }
      run.lines.push_back(line);
      if (each) each(child, line);
    }
    if (run.hung) child.kill(SIGKILL);
    run.exitCode = child.wait();
    return run;
  }

  static RefServer* server_;
  static TempDir* keychainDir_;
  static bool enrolled_;
  static std::string keychain_;
};

RefServer* HostProcess::server_ = nullptr;
TempDir* HostProcess::keychainDir_ = nullptr;
bool HostProcess::enrolled_ = false;
std::string HostProcess::keychain_;

const char* name(Transport transport) { return transport == Transport::https ? "HTTPS" : "WSS"; }

// The host leaves at each moment of an authorization, by exit() and by returning from main, over
// HTTPS and WSS: it ends with the status it chose, neither crashed nor hung, OpenSSL's exit-time
// cleanup still ran (the SDK's threads had ended before it), and its device stays enrolled (a later
// process authorizes). Each moment has a device of its own and is tried a few times; the delays
// spread over the request, where that cleanup used to free OpenSSL's state under a trust check
// (SIGSEGV, SIGABRT).
TEST_F(HostProcess, LeavesAtAnyMomentOfAFlow) {
  struct Moment {
    const char* name;
    int runs;
  };
  // The delays reach the window between the wake-up's arrival at the server and the new pair's
  // storing: the server keeps the previous storage key until the handshake proves the next one, so
  // an exit there costs the device nothing either.
  const Moment moments[] = {{"start", 2}, {"delay", 4}, {"shown", 1}, {"tapped", 2}, {"completion", 1}};
  for (const auto& moment : moments) {
    ASSERT_TRUE(enroll(moment.name));
    for (Transport transport : {Transport::https, Transport::wss}) {
      for (const char* how : {"exit", "return"}) {
        for (int i = 0; i < moment.runs; ++i) {
          const std::string delay = std::to_string(i * 25);
          const HostRun run = authorize(std::string(how) + "-" + moment.name, transport, {delay});
          // The SDK's threads ended before OpenSSL's own exit-time cleanup, which ran as the host's.
          EXPECT_TRUE(run.exitCode == kChosenExit && run.has("OpenSSL cleaned up"))
              << name(transport) << ", " << how << " at " << moment.name << " (delay " << delay << " ms)\n" << run.text();
        }
      }
    }
    const HostRun later = authorize("authorize", Transport::wss);
    EXPECT_EQ(later.exitCode, 0) << "after leaving at " << moment.name << " the device is no longer enrolled\n"
                                 << later.text();
  }
}

// SIGPIPE's disposition as the host set it (ignored, or a handler of its own) holds during and
// after its flows: never changed, however briefly, and a write to a closed pipe fails with EPIPE.
TEST_F(HostProcess, KeepsTheHostsSigpipeDisposition) {
  for (Transport transport : {Transport::https, Transport::wss}) {
    for (const char* mode : {"sigpipe-ignore", "sigpipe-handler"}) {
      const HostRun run = authorize(mode, transport);
      EXPECT_EQ(run.exitCode, 0) << name(transport) << ", " << mode << "\n" << run.text();
      EXPECT_TRUE(run.has("disagreements 0")) << run.text();
    }
  }
}

// A host that blocks SIGTERM only after its first SDK call and takes it by sigwait receives every
// SIGTERM sent to it: none lands on a thread of the SDK, which would end the process.
TEST_F(HostProcess, SignalsReachTheHostsSigwait) {
  constexpr int kSignals = 20;
  for (Transport transport : {Transport::https, Transport::wss}) {
    int received = 0;
    const HostRun run = authorize("sigterm", transport, {std::to_string(kSignals)}, [&](ChildProcess& child, const std::string& line) {
      if (line == "waiting" || line.starts_with("signal ")) {
        if (line != "waiting") ++received;
        if (received < kSignals) child.kill(SIGTERM);
      }
    });
    EXPECT_EQ(run.exitCode, 0) << name(transport) << "\n" << run.text();
    EXPECT_EQ(received, kSignals) << run.text();
  }
}

// A helper the host starts after its HTTPS and WSS connections are up inherits no descriptor of
// the SDK's: what `ls -l /proc/self/fd` shows in it is what the host had before its first SDK call,
// and the folder ls itself reads.
TEST_F(HostProcess, HelpersInheritNoDescriptorOfTheSdk) {
  const std::regex entry(R"(\s(\d+) -> (.*)$)");
  for (Transport transport : {Transport::https, Transport::wss}) {
    const HostRun run = authorize("helper", transport);
    ASSERT_EQ(run.exitCode, 0) << name(transport) << "\n" << run.text();
    std::set<std::string> before;
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& line : run.lines) {
      std::smatch match;
      if (line.starts_with("before:")) {
        std::istringstream list(line.substr(7));
        for (std::string fd; list >> fd;) before.insert(fd);
      } else if (std::regex_search(line, match, entry)) {
        seen.emplace_back(match[1], match[2]);
      }
    }
    ASSERT_FALSE(seen.empty()) << run.text();
    for (const auto& [fd, target] : seen) {
      const bool lsOwnFolder = target.starts_with("/proc/") && target.ends_with("/fd");
      EXPECT_TRUE(before.count(fd) || lsOwnFolder) << name(transport) << ": the helper inherited " << fd << " -> "
                                                   << target << "\n" << run.text();
    }
  }
}

// A child the host forks after using the SDK (and which does not use it) exits at once: the SDK's
// exit handler, which it inherits, does not wait for threads that only the parent has.
TEST_F(HostProcess, AForkedChildExitsWithoutWaitingForTheParentsThreads) {
  for (Transport transport : {Transport::https, Transport::wss}) {
    const HostRun run = authorize("fork", transport);
    EXPECT_TRUE(run.exitCode == 0 && run.has("child exit 0")) << name(transport) << "\n" << run.text();
    for (const auto& line : run.lines) EXPECT_FALSE(line.starts_with("log: exit:")) << name(transport) << "\n" << run.text();
  }
}

// A host that loads the library at run time, uses it, unloads it and goes on, lives on.
TEST(HostProcessUnload, DlcloseLeavesTheHostRunning) {
  const ProcessResult result = runProcess({QOR_HOST_DLOPEN, QOR_LIBRARY});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("unloaded and alive"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace qortest
