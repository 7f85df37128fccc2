#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qor/platform/Queue.h"
#include "qor/platform/http/URLSession.h"
#include "tests/http/support/RefServer.h"
#include "tests/support/TestSupport.h"
#include "tools/demo/DemoBackend.h"

namespace {

// One run of the host app: commands go in, the answer line of each comes back; every line it wrote
// is kept.
class HostRun {
 public:
  HostRun(const qortest::RefServer& server, const std::filesystem::path& data, const std::string& appId,
          const std::string& logs)
      : process_({HOST_APP, server.host(), server.pubVtnBase64(), server.caPath(), data.string(), appId, logs}, true) {}

  // The command's answer: the first line that begins with `answer`; "" when none came.
  std::string ask(const std::string& command, const std::string& answer) {
    const std::string text = command + "\n";
    if (::write(process_.input(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "";
    for (std::string line; process_.readLine(line, 180'000);) {
      output_.push_back(line);
      if (line.rfind(answer, 0) == 0) return line;
    }
    return "";
  }

  // Ends the run: its exit status; then output() and error() hold all it wrote.
  int finish() {
    process_.closeInput();
    for (std::string line; process_.readLine(line, 60'000);) output_.push_back(line);
    const int status = process_.wait();
    char buffer[4096];
    for (ssize_t n; (n = ::read(process_.error(), buffer, sizeof buffer)) > 0;) error_.append(buffer, n);
    return status;
  }
  const std::vector<std::string>& output() const { return output_; }
  const std::string& error() const { return error_; }

 private:
  qortest::ChildProcess process_;
  std::vector<std::string> output_;
  std::string error_;
};

class HostApp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running());
    ASSERT_TRUE(platform::URLSession::shared()->addTrustAnchorCertificates(server_.caPath()));
  }

  // The session of a new transaction for the app's installation, as the bank's backend would push it.
  std::string transaction(const std::string& appId, const std::string& kind) {
    std::string error;
    auto session = demo::DemoBackend(server_.host()).requestTransaction("installation-" + appId, kind, error);
    EXPECT_TRUE(session) << error;
    return session ? std::to_string(*session) : "0";
  }

  qortest::RefServer server_;
  qortest::TempDir data_;
};

// The transaction the server makes: what it is for must reach the module and no log line.
const char* const kTransactionContent[] = {"125.5", "ACME", "INV-", "Pay "};

TEST_F(HostApp, EveryLineOfTheSdkReachesTheHostsSinkWithItsLevelAndNoneCarriesTheTransaction) {
  HostRun app(server_, data_.path(), "com.example.logs", "sink");
  EXPECT_EQ(app.ask("enroll", "enrollment: "), "enrollment: 1");
  EXPECT_EQ(app.ask("native " + transaction("com.example.logs", "confirm"), "authorization: "), "authorization: 1");
  EXPECT_EQ(app.ask("module " + transaction("com.example.logs", "pin"), "module authorization: "),
            "module authorization: 1 payments 1");
  // A server that cannot be reached: the request fails, and says why.
  EXPECT_EQ(app.ask("enroll " + std::to_string(qortest::unusedLoopbackPort()), "enrollment: "), "enrollment: 0");
  EXPECT_EQ(app.finish(), 0);

  EXPECT_EQ(app.error(), "") << "a line went around the sink";
  std::vector<std::string> levels;
  for (const auto& line : app.output()) {
    for (const char* content : kTransactionContent) EXPECT_EQ(line.find(content), std::string::npos) << line;
    if (line.rfind("log ", 0) == 0) levels.push_back(line.substr(4, line.find(' ', 4) - 4));
  }
  const auto has = [&](const char* level) { return std::find(levels.begin(), levels.end(), level) != levels.end(); };
  EXPECT_TRUE(has("info")) << "the module's screen";
  EXPECT_TRUE(has("error")) << "the failed request";
  for (const auto& level : levels) EXPECT_TRUE(level == "info" || level == "warning" || level == "error") << level;
}

TEST_F(HostApp, ASilencedSdkWritesNothingToStandardError) {
  const struct {
    const char* logs;
    bool quiet;
  } cases[] = {{"silent", true}, {"default", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logs);
    HostRun app(server_, data_.path(), std::string("com.example.") + c.logs, c.logs);
    EXPECT_EQ(app.ask("enroll", "enrollment: "), "enrollment: 1");
    EXPECT_EQ(app.ask("enroll " + std::to_string(qortest::unusedLoopbackPort()), "enrollment: "), "enrollment: 0");
    EXPECT_EQ(app.finish(), 0);
    EXPECT_EQ(app.error().empty(), c.quiet) << app.error();
  }
}

// Two apps of one user, each with its identifier and the default keychain: one's enrollment, even
// made again, leaves the other's as it was.
TEST_F(HostApp, TwoAppsKeepTheirOwnKeychainAndEnrollment) {
  const std::string one = "com.example.one", two = "com.example.two";
  const auto run = [&](const std::string& appId, const std::vector<std::pair<std::string, std::string>>& steps) {
    const size_t seen = server_.requests().size();
    HostRun app(server_, data_.path(), appId, "default");
    std::vector<std::string> answers;
    for (const auto& [command, answer] : steps) {
      const std::string sent = command == "native" ? "native " + transaction(appId, "confirm") : command;
      answers.push_back(app.ask(sent, answer));
    }
    EXPECT_EQ(app.finish(), 0) << app.error();
    // The app's own device: on a store two apps shared, the other's enrollment would speak for it.
    const auto requests = server_.requests();
    for (size_t i = seen; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].value("installationId", ""), "installation-" + appId) << requests[i]["header"].dump();
    }
    return answers;
  };
  using Steps = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(run(one, Steps{{"enroll", "enrollment: "}}), (std::vector<std::string>{"enrollment: 1"}));
  EXPECT_EQ(run(two, Steps{{"enroll", "enrollment: "}, {"native", "authorization: "}}),
            (std::vector<std::string>{"enrollment: 1", "authorization: 1"}));
  EXPECT_EQ(run(one, Steps{{"native", "authorization: "}}), (std::vector<std::string>{"authorization: 1"}));
  EXPECT_EQ(run(two, Steps{{"enroll", "enrollment: "}}), (std::vector<std::string>{"enrollment: 1"}));
  EXPECT_EQ(run(one, Steps{{"native", "authorization: "}}), (std::vector<std::string>{"authorization: 1"}));
  EXPECT_EQ(run(two, Steps{{"native", "authorization: "}}), (std::vector<std::string>{"authorization: 1"}));

  for (const auto& appId : {one, two}) {
    EXPECT_TRUE(std::filesystem::exists(data_.path() / appId / "qor" / "keychain.sqlite")) << appId;
  }
  EXPECT_FALSE(std::filesystem::exists(data_.path() / "qor" / "keychain.sqlite"));
}

}  // namespace
