// One action against the reference server, told per case how to answer: which answers are
// accepted, how HTTP statuses, error objects and transport failures map to statuses, and what
// happens when the request cannot be built. Each failure leaves one system-log line with its cause.
#include <gtest/gtest.h>

#include "qor/common/request/QORBaseResponse.h"
#include "qor/platform/SystemLog.h"
#include "qor/platform/http/URLSession.h"
#include "tests/actions/ActionsTestSupport.h"

namespace qortest {
namespace {

using platform::Json;

struct Outcome {
  std::vector<qor::QORStatus> statuses;
  std::vector<bool> onMainQueue;
  std::shared_ptr<TestController> controller;
  bool reportedInsideStart = false;
  std::vector<std::string> failureLines;  // the system log's lines of failed requests
};

// A failed request leaves exactly one line, holding `cause`; an accepted one (nullptr) none.
void expectFailureLine(const Outcome& run, const char* cause) {
  if (!cause) {
    EXPECT_TRUE(run.failureLines.empty()) << run.failureLines.front();
    return;
  }
  ASSERT_EQ(run.failureLines.size(), 1u) << testing::PrintToString(run.failureLines);
  EXPECT_NE(run.failureLines[0].find(cause), std::string::npos) << run.failureLines[0];
}

class AnswerTest : public ActionsTest {
 protected:
  // `scriptEntry`: one entry, or a list of entries for the request and its retries.
  Outcome runOne(const Json& scriptEntry, double seconds = 20) {
    if (scriptEntry.is_array()) {
      server_->script(scriptEntry);
    } else if (!scriptEntry.empty()) {
      server_->script(Json::array({scriptEntry}));
    }
    Outcome run;
    platform::LogCapture log;
    run.controller = TestController::create();
    auto delegate = std::make_shared<RecordingDelegate>();
    run.controller->setDelegate(delegate);
    run.controller->start();
    run.reportedInsideStart = !delegate->statuses.empty();
    waitForStatuses(*delegate, 1, seconds);
    run.statuses = delegate->statuses;
    run.onMainQueue = delegate->onMainQueue;
    for (const auto& message : log.messages()) {
      if (message.starts_with("QOR request failed: ")) run.failureLines.push_back(message);
    }
    return run;
  }
  // One case of a table: a fresh server log, one run, one status on the main queue.
  struct AnswerCase {
    const char* name;
    Json entry;
    qor::QORStatus expected;
    const char* logged = nullptr;  // what the failure's log line says after "QOR request failed: "
  };
  Outcome checkAnswer(const AnswerCase& c) {
    server_->reset();
    Outcome run = runOne(c.entry);
    EXPECT_EQ(run.statuses, std::vector<qor::QORStatus>{c.expected});
    EXPECT_EQ(run.onMainQueue, std::vector<bool>{true});
    expectFailureLine(run, c.logged);
    return run;
  }
  // Starts the action by itself in a run of a controller that lists it; the statuses it reported.
  std::vector<qor::QORStatus> runAlone(const std::shared_ptr<TestAction>& action) {
    auto controller = TestController::create();
    auto delegate = std::make_shared<RecordingDelegate>();
    controller->setDelegate(delegate);
    action->setDelegate(controller);
    action->setDataSource(controller);
    controller->setNonce(platform::bytesFromString("0123456789abcdef"));
    controller->setActions({action});
    controller->setStarted(true);
    action->start();
    waitForStatuses(*delegate, 1);
    return delegate->statuses;
  }
  std::shared_ptr<TestAction> onlyAction(const Outcome& run) {
    return std::dynamic_pointer_cast<TestAction>(run.controller->actions().at(0));
  }
};

TEST_F(AnswerTest, AcceptsOnlyGoodAnswers) {
  const std::string zeros = "AAAAAAAAAAAAAAAAAAAAAA==";  // 16 zero bytes: not the run's nonce
  const AnswerCase cases[] = {
      {"good answer", Json::object(), qor::QORStatusSuccess},
      {"code as text \"0\"", {{"answerSet", {{"status", {{"code", "0"}}}}}}, qor::QORStatusSuccess},
      {"code 5",
       {{"answerSet", {{"status", {{"code", 5}, {"message", "no\nsuch"}}}}}},
       qor::QORStatusUndefined,
       "action 900: the answer's status code is 5: \"no\\nsuch\""},
      {"code as text \"5\"",
       {{"answerSet", {{"status", {{"code", "5"}}}}}},
       qor::QORStatusUndefined,
       "action 900: the answer's status code is 5"},
      {"status without code",
       {{"answerSet", {{"status", {{"message", "ok"}}}}}},
       qor::QORStatusUndefined,
       "action 900: the answer's status has no code"},
      {"status not an object",
       {{"answerSet", {{"status", "ok"}}}, {"bodySet", {{"status", {{"code", 0}}}}}},
       qor::QORStatusUndefined,
       "action 900: the answer's status has no code"},
      {"status only inside the body",
       {{"answerRemove", {"status"}}, {"bodySet", {{"status", {{"code", 0}}}}}},
       qor::QORStatusSuccess},
      {"no status anywhere", {{"answerRemove", {"status"}}}, qor::QORStatusUndefined, "the answer has no status"},
      {"outer status wins over a bad inner one", {{"bodySet", {{"status", {{"code", 5}}}}}}, qor::QORStatusSuccess},
      {"outer bad status wins over a good inner one",
       {{"answerSet", {{"status", {{"code", 7}}}}}, {"bodySet", {{"status", {{"code", 0}}}}}},
       qor::QORStatusUndefined,
       "the answer's status code is 7"},
      {"nonce missing", {{"bodyRemove", {"nonceQOR"}}}, qor::QORStatusUndefined, "the answer's body has no nonce"},
      {"nonce wrong", {{"bodySet", {{"nonceQOR", zeros}}}}, qor::QORStatusUndefined, "the answer's nonce is not the request's"},
      {"nonce not text", {{"bodySet", {{"nonceQOR", 16}}}}, qor::QORStatusUndefined, "the answer's body has no nonce"},
      {"body under another key", {{"seal", "wrongKey"}}, qor::QORStatusUndefined, "does not open under the key and IV"},
      {"body under another IV", {{"seal", "wrongIv"}}, qor::QORStatusUndefined, "does not open under the key and IV"},
      {"body with a flipped bit", {{"seal", "flip"}}, qor::QORStatusUndefined, "does not open under the key and IV"},
      {"body not a JSON object", {{"seal", "notObject"}}, qor::QORStatusUndefined, "opened body is not a JSON object"},
      {"sealed body missing",
       {{"answerRemove", {"dataEncryptedResponse"}}},
       qor::QORStatusUndefined,
       "action 900: the answer has no sealed body"},
      {"sealed body not text",
       {{"answerSet", {{"dataEncryptedResponse", 12}}}},
       qor::QORStatusUndefined,
       "the answer has no sealed body"},
      {"sealed body not Base64",
       {{"answerSet", {{"dataEncryptedResponse", "abc"}}}},
       qor::QORStatusUndefined,
       "the answer's sealed body is not Base64"},
      {"no signature", {{"answerRemove", {"signatureVTN"}}}, qor::QORStatusSuccess},
      {"signature not text", {{"answerSet", {{"signatureVTN", Json::array()}}}}, qor::QORStatusSuccess},
      {"answer not JSON", {{"raw", "<html>garbage</html>"}}, qor::QORStatusUndefined, "action 900: the answer is not a JSON object"},
      {"answer a JSON array", {{"json", Json::array({1, 2})}}, qor::QORStatusUndefined, "the answer is not a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome run = checkAnswer(c);
    auto action = onlyAction(run);
    // Only an accepted answer becomes the action's response.
    EXPECT_EQ(action->response() != nullptr, c.expected == 1);
    EXPECT_EQ(action->received.size(), c.expected == 1 ? 1u : 0u);
    EXPECT_EQ(server_->requests().size(), 1u);
  }
}

TEST_F(AnswerTest, MapsHTTPStatusesAndErrorObjects) {
  auto error = [](Json code) { return Json{{"error", {{"code", code}, {"message", "refused"}}}}; };
  const AnswerCase cases[] = {
      // 1000 + 5 = 1005: not in the error table.
      {"500 with an error object",
       {{"httpStatus", 500}, {"json", error(5)}},
       qor::QORStatusUndefined,
       "/vtn-service/rest/actions: HTTP 500, the server's error 5: \"refused\""},
      // 1000 - 983 = 17 -> 44; 1000 - 1009 = -9 -> 20; 1000 - 1001 = -1 -> 60.
      {"500 with code -983",
       {{"httpStatus", 500}, {"json", error(-983)}},
       qor::QORStatusInternalCommonError,
       "HTTP 500, the server's error -983"},
      {"503 with code -1009 as text",
       {{"httpStatus", 503}, {"json", error("-1009")}},
       qor::QORStatusNoInternetConnection,
       "HTTP 503, the server's error -1009"},
      {"400 with an error object",
       {{"httpStatus", 400}, {"json", error(-1001)}},
       qor::QORStatusHasActiveSession,
       "HTTP 400, the server's error -1001"},
      {"400 with error null",
       {{"httpStatus", 400}, {"json", {{"error", nullptr}}}},
       qor::QORStatusUndefined,
       "HTTP 400 without an error object"},
      {"500 with an error that is not an object",
       {{"httpStatus", 500}, {"json", {{"error", "x"}}}},
       qor::QORStatusUndefined,
       "HTTP 500 without an error object"},
      {"500 with a huge code",
       {{"httpStatus", 500}, {"json", error(INT64_MAX)}},
       qor::QORStatusUndefined,
       "HTTP 500, the server's error 9223372036854775807"},
      {"404 without a body", {{"httpStatus", 404}, {"raw", ""}}, qor::QORStatusUndefined, "HTTP 404 without an error object"},
      // A 400 answer without "error" is handled as an answer.
      {"400 carrying a good answer", {{"httpStatus", 400}}, qor::QORStatusSuccess},
      {"400 carrying a bad answer",
       {{"httpStatus", 400}, {"json", {{"status", {{"code", 0}}}}}},
       qor::QORStatusUndefined,
       "action 900: the answer has no sealed body"},
      // Twice: libcurl sends again once when a reused connection answers nothing.
      {"connection dropped",
       Json::array({{{"drop", true}}, {{"drop", true}}}),
       qor::QORStatusUndefined,
       "/vtn-service/rest/actions: no answer, transport error -1005"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    checkAnswer(c);
  }
}

TEST_F(AnswerTest, TransportFailuresMapToStatuses) {
  // Nothing listens: -1004 becomes -4, which is not in the table. The log line names the server
  // without the credentials its address carries, with libcurl's own words.
  const std::string port = std::to_string(unusedLoopbackPort());
  qor::QORCommonData::setHost("https://user:secret@127.0.0.1:" + port);
  Outcome refused = runOne(Json::object());
  EXPECT_EQ(refused.statuses, std::vector<qor::QORStatus>{qor::QORStatusUndefined});
  EXPECT_EQ(refused.onMainQueue, std::vector<bool>{true});
  expectFailureLine(refused, ("QOR request failed: https://127.0.0.1:" + port +
                              "/vtn-service/rest/actions: no answer, transport error -1004 (Could not connect to the "
                              "server.): \"Failed to connect to 127.0.0.1 port " + port).c_str());
  EXPECT_EQ(refused.failureLines.at(0).find("secret"), std::string::npos);

  // The server stalls past the idle time-out: -1001 becomes -1, which maps to 60.
  qor::QORCommonData::setHost(server_->host());
  platform::URLSession::shared()->setTimeoutIntervalForRequest(1.0);
  Outcome stalled = runOne({{"delay", 3}});
  EXPECT_EQ(stalled.statuses, std::vector<qor::QORStatus>{qor::QORStatusHasActiveSession});
  EXPECT_EQ(stalled.onMainQueue, std::vector<bool>{true});
  expectFailureLine(stalled, "no answer, transport error -1001 (The request timed out.): \"no byte moved for 1 s");
}

TEST_F(AnswerTest, UnsendableRequestReports0InsideStartWithoutTraffic) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* logged;
  };
  const Case cases[] = {
      {"no installation identifier", [] { qor::QORCommonData::setInstallationId(std::nullopt); },
       "action 900: not sent: no installation identifier is stored"},
      {"no server key", [] { qor::QORCommonData::setPubVtnBase64(std::nullopt); },
       "action 900: not sent: no server key is stored"},
      {"server key that is not a key", [] { qor::QORCommonData::setPubVtnBase64(std::string("bm90IGEga2V5")); },
       "action 900: not sent: its header or body could not be sealed"},
      {"no host", [] { qor::QORCommonData::setHost(std::nullopt); },
       "action 900: not sent: no server address is stored"},
      {"host that is not a URL", [] { qor::QORCommonData::setHost(std::string("not a url")); },
       "action 900: not sent: the stored server address \"not a url\" and the path \"/vtn-service/rest/actions\" "
       "make no URL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.arrange();
    Outcome run = runOne(Json::object(), 1);
    EXPECT_TRUE(run.reportedInsideStart);
    EXPECT_EQ(run.statuses, std::vector<qor::QORStatus>{qor::QORStatusUndefined});
    EXPECT_EQ(server_->requests().size(), 0u);
    expectFailureLine(run, c.logged);
  }
}

TEST_F(AnswerTest, HeaderWithoutItsDictionaryIsSentAndRefusedByTheServer) {
  // An action without a type: its header has two of three members, so the empty message is sealed.
  auto action = TestAction::create();
  action->type = std::nullopt;
  EXPECT_EQ(runAlone(action), std::vector<qor::QORStatus>{qor::QORStatusUndefined});
  auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0]["accepted"]);
}

// The action types and paths are words of the server's protocol: each action goes out on its path
// with its type in the sealed header, where the server opens it.
TEST_F(AnswerTest, ActionTypesAndPathsReachTheServerAsTheyAre) {
  const std::pair<int64_t, const char*> actions[] = {
      {qor::QORClientActionTypePrepareEnrollment, qor::QORClientActionPathEnrollment},
      {qor::QORClientActionTypeCommitEnrollment, qor::QORClientActionPathEnrollment},
      {qor::QORClientActionTypePrepareAuth, qor::QORClientActionPathAuth},
      {qor::QORClientActionTypeCommitAuth, qor::QORClientActionPathAuth},
      {qor::QORClientActionTypeWakeUp, qor::QORClientActionPathAuth},
      {qor::QORClientActionTypeHandshakeStep1, qor::QORClientActionPathAuth},
      {qor::QORClientActionTypeHandshakeStep2, qor::QORClientActionPathAuth},
      {qor::QORClientActionTypeDeviceInfo, qor::QORClientActionPathDeviceInfo},
  };
  for (const auto& [type, path] : actions) {
    SCOPED_TRACE(testing::Message() << "type " << type << " on " << path);
    server_->reset();
    auto action = TestAction::create();
    action->type = type;
    action->path = std::string(path);
    runAlone(action);
    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 1u) << "the server has no action envelope on this path";
    EXPECT_EQ(requests[0]["header"]["type"], type);
  }
}

TEST_F(AnswerTest, StoredHeadersTravelWithTheRequest) {
  qor::QORCommonData::setHttpHeaders(Json{{"Content-Type", "text/plain"},
                                          {"X-Tenant", "bank-1"},
                                          {"X-Evil", "a\r\nX-Injected: 1"}});
  Outcome run = runOne(Json::object());
  EXPECT_EQ(run.statuses, std::vector<qor::QORStatus>{qor::QORStatusSuccess});
  auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  std::map<std::string, std::string> fields;
  for (const auto& field : requests[0]["headers"]) fields[field[0]] = field[1];
  EXPECT_EQ(fields["Content-Type"], "application/json,text/plain");
  EXPECT_EQ(fields["X-Tenant"], "bank-1");
  EXPECT_EQ(fields.count("X-Injected"), 0u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["path"], "/vtn-service/rest/actions");
}

}  // namespace
}  // namespace qortest
