// The URL session's WebSocket task as this library provides it, against our server (and a hostile
// peer): what it does before the upgrade, how each way of ending reaches the delegate and what
// still waits, and what it refuses.
#include <gtest/gtest.h>

#include "qor/common/websocket/urlsession/EngineWebSocketTask.h"
#include "qor/platform/http/URLError.h"
#include "tests/engine/support/PeerServer.h"
#include "tests/server/support/ServerHarness.h"

namespace servertest {
namespace {

using enginetest::EventLog;
using enginetest::waitUntil;
using platform::URLSessionWebSocketMessage;
using Lines = std::vector<std::string>;

// Formats an error as domain(code), for example "NSURLErrorDomain(-999)", or "none" when there is
// no error.
std::string describe(const std::optional<platform::Error>& error) {
  return error ? error->domain + "(" + std::to_string(error->code) + ")" : "none";
}

// The session's delegate: one line per message, and whether each came on the delegate queue.
class DelegateLog : public platform::URLSessionWebSocketDelegate {
 public:
  void urlSessionWebSocketTaskDidOpenWithProtocol(const std::shared_ptr<platform::URLSession>& session,
                                                  const std::shared_ptr<platform::URLSessionWebSocketTask>&,
                                                  const std::optional<std::string>& protocol) override {
    note(session, "open:" + protocol.value_or("none"));
  }
  void urlSessionWebSocketTaskDidCloseWithCode(const std::shared_ptr<platform::URLSession>& session,
                                               const std::shared_ptr<platform::URLSessionWebSocketTask>&, int64_t code,
                                               const platform::OptBytes& reason) override {
    // A missing reason is logged as empty, so a close without one reads "close:<code>:".
    note(session, "close:" + std::to_string(code) + ":" + platform::stringFromBytes(reason.value_or(platform::Bytes{})));
  }
  void urlSessionTaskDidCompleteWithError(const std::shared_ptr<platform::URLSession>& session,
                                          const std::shared_ptr<platform::URLSessionWebSocketTask>&,
                                          const std::optional<platform::Error>& error) override {
    note(session, "complete:" + describe(error));
  }
  EventLog log;
  // Starts true and is cleared by any callback that runs off the session's delegate queue; it is
  // never set back.
  std::atomic<bool> onDelegateQueue{true};

 private:
  void note(const std::shared_ptr<platform::URLSession>& session, std::string line) {
    if (!session->delegateQueue()->isCurrent()) onDelegateQueue = false;
    log.add(std::move(line));
  }
};

class WebSocketTaskTest : public ::testing::Test {
 protected:
  // Registration runs before every test, so it precedes every makeTask call.
  void SetUp() override { qor::EngineWebSocketTask::registerWithURLSession(); }

  std::shared_ptr<platform::URLSessionWebSocketTask> makeTask(const std::string& url) {
    // Each call builds a new session bound to the current delegate, so a test that swaps in a new
    // DelegateLog must do so before calling this.
    session = platform::URLSession::create({}, delegate, nullptr);
    return session->webSocketTaskWithRequest(platform::URLRequest(platform::URL::parse(url)));
  }
  // The next message (its text, "data:<size>" or "error:<error>").
  std::string receive(platform::URLSessionWebSocketTask& task) {
    // Shared ownership keeps the log alive for the handler even if the wait below times out and
    // this function returns.
    auto line = std::make_shared<EventLog>();
    task.receiveMessageWithCompletionHandler(
        [line](std::optional<URLSessionWebSocketMessage> message, std::optional<platform::Error> error) {
          if (!message) {
            line->add("error:" + describe(error));
          } else if (message->type == URLSessionWebSocketMessage::Type::string) {
            line->add(message->string);
          } else {
            line->add("data:" + std::to_string(message->data.size()));
          }
        });
    EXPECT_TRUE(line->waitFor([](const Lines& l) { return !l.empty(); }));
    // Returns an empty string when no result came within the wait, so the comparison fails instead
    // of indexing an empty list.
    return line->lines().empty() ? "" : line->lines()[0];
  }
  // The outcome of a send: "sent" or "error:<error>".
  std::string send(platform::URLSessionWebSocketTask& task, URLSessionWebSocketMessage message) {
    auto line = std::make_shared<EventLog>();
    task.sendMessage(std::move(message),
                     [line](std::optional<platform::Error> error) { line->add(error ? "error:" + describe(error) : "sent"); });
    EXPECT_TRUE(line->waitFor([](const Lines& l) { return !l.empty(); }));
    return line->lines().empty() ? "" : line->lines()[0];
  }

  std::shared_ptr<DelegateLog> delegate = std::make_shared<DelegateLog>();
  std::shared_ptr<platform::URLSession> session;
};

TEST_F(WebSocketTaskTest, WhatIsAskedBeforeTheUpgradeGoesOutInOrderAndMessagesWaitForTheirReceive) {
  ServerHarness harness;  // echoes
  auto task = makeTask(harness.url());
  ASSERT_TRUE(task);
  EXPECT_EQ(task->state(), platform::URLSessionWebSocketTask::State::suspended);
  std::atomic<int> sent{0};
  // All three sends and the ping are queued while the task is still suspended; resume below
  // releases them.
  for (const char* text : {"one", "two", "three"}) {
    task->sendMessage(URLSessionWebSocketMessage::withString(text), [&](auto error) { sent += error ? 100 : 1; });
  }
  std::atomic<bool> ponged{false};
  task->sendPingWithPongReceiveHandler([&](auto error) { ponged = !error; });
  task->resume();
  ASSERT_TRUE(delegate->log.waitForLine("open:none"));
  ASSERT_TRUE(harness.log().waitForLine("ping:"));
  // The server saw the queued items in the order they were asked for, and the ping has an empty
  // payload.
  EXPECT_EQ(harness.log().lines(), (Lines{"connected", "text:one", "text:two", "text:three", "ping:"}));
  // Each successful send adds 1 and each failed one adds 100, so 3 means exactly three successes.
  EXPECT_TRUE(waitUntil([&] { return sent == 3 && ponged; }));
  // The echoes wait in the task until receive is called and come out in the order they were sent.
  EXPECT_EQ(receive(*task), "one");
  EXPECT_EQ(receive(*task), "two");
  EXPECT_EQ(receive(*task), "three");
  EXPECT_EQ(send(*task, URLSessionWebSocketMessage::withData(platform::Bytes(5000, 1))), "sent");
  EXPECT_EQ(receive(*task), "data:5000");
  ASSERT_TRUE(task->response());
  EXPECT_EQ(task->response()->statusCode, 101);
  EXPECT_EQ(task->state(), platform::URLSessionWebSocketTask::State::running);
  EXPECT_TRUE(delegate->onDelegateQueue);
}

TEST_F(WebSocketTaskTest, EveryEndReachesTheDelegateAndWhatStillWaits) {
  // The error that receives get after a clean close.
  const std::string notConnected = "NSPOSIXErrorDomain(" + std::to_string(ENOTCONN) + ")";
  // The error that cancellation produces, both for the delegate and for the waiting receive.
  const std::string cancelled = "NSURLErrorDomain(-999)";
  struct Case {
    const char* name;
    std::function<void(platform::URLSessionWebSocketTask&, ServerHarness&)> end;
    Lines delegateLines;  // after "open:none"
    std::string waitingReceive;
    std::string serverLine;  // "" when the server hears no close frame
    int64_t closeCode;
  };
  // The two close cases finish with close then complete:none. The cancel and 1006 cases send no
  // close frame, report only completion with the cancelled error, and keep close code 0.
  const Case cases[] = {
      {"the server's close frame",
       [](auto&, ServerHarness& h) {
         h.lastConnection()->write(enginetest::closePayload(4001, "bye"), qor::FrameOpCode::connectionClose);
       },
       // Our engine answers the close frame with its code (no reason).
       {"close:4001:bye", "complete:none"}, "error:" + notConnected, "disconnected:4001:", 4001},
      {"our close with a code and reason",
       [](auto& task, ServerHarness&) { task.cancelWithCloseCode(4000, platform::bytesFromString("done")); },
       {"close:4000:done", "complete:none"}, "error:" + notConnected, "disconnected:4000:done", 4000},
      {"cancel", [](auto& task, ServerHarness&) { task.cancel(); }, {"complete:" + cancelled}, "error:" + cancelled, "", 0},
      {"a close with 1006, which may not go on the wire",
       [](auto& task, ServerHarness&) { task.cancelWithCloseCode(1006, std::nullopt); },
       {"complete:" + cancelled}, "error:" + cancelled, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServerHarness harness(false);
    // Replaced before makeTask so that each case's session reports to a fresh, empty log.
    delegate = std::make_shared<DelegateLog>();
    auto task = makeTask(harness.url());
    task->resume();
    ASSERT_TRUE(delegate->log.waitForLine("open:none"));
    ASSERT_TRUE(harness.log().waitForLine("connected"));
    auto waiting = std::make_shared<EventLog>();
    // Registered before the end, so the case also shows what a receive that is already waiting
    // gets.
    task->receiveMessageWithCompletionHandler([waiting](auto message, auto error) {
      waiting->add(message ? "message" : "error:" + describe(error));
    });
    c.end(*task, harness);
    // The extra line accounts for "open:none", which comes before each case's lines.
    ASSERT_TRUE(delegate->log.waitFor([&](const Lines& l) { return l.size() == c.delegateLines.size() + 1; }));
    Lines expected{"open:none"};
    expected.insert(expected.end(), c.delegateLines.begin(), c.delegateLines.end());
    EXPECT_EQ(delegate->log.lines(), expected);
    ASSERT_TRUE(waiting->waitFor([](const Lines& l) { return !l.empty(); }));
    EXPECT_EQ(waiting->lines()[0], c.waitingReceive);
    EXPECT_EQ(task->state(), platform::URLSessionWebSocketTask::State::completed);
    EXPECT_EQ(task->closeCode(), c.closeCode);
    // Later calls fail at once instead of waiting.
    EXPECT_EQ(receive(*task), c.waitingReceive);
    // rfind at 0 equal to 0 means the send result starts with "error:".
    EXPECT_EQ(send(*task, URLSessionWebSocketMessage::withString("late")).rfind("error:", 0), 0u);
    EXPECT_TRUE(harness.waitForEmptyTable());
    // An empty serverLine marks the ends where the server hears no close frame, so it must log no
    // disconnect at all.
    if (c.serverLine.empty()) {
      EXPECT_EQ(harness.log().count("disconnected"), 0u);
    } else {
      EXPECT_TRUE(harness.log().waitForLine(c.serverLine));
    }
  }
}

TEST_F(WebSocketTaskTest, AFailedConnectionOrUpgradeEndsTheTaskWithItsError) {
  enginetest::PeerServer hostile(enginetest::PeerServer::Kind::hostile);
  ASSERT_TRUE(hostile.running());
  uint16_t closedPort = 0;
  {
    ServerHarness gone;
    closedPort = gone.port();
  }
  struct Case {
    std::string url;
    int status;  // of the refused upgrade answer; 0 when there is none to report
  };
  const Case cases[] = {{hostile.url("/refused-403"), 403},
                        {hostile.url("/wrong-accept"), 0},
                        {"ws://127.0.0.1:" + std::to_string(closedPort) + "/", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    delegate = std::make_shared<DelegateLog>();
    auto task = makeTask(c.url);
    task->resume();
    // The failure reaches a pending receive. substr(6) drops "error:" so the delegate's completion
    // can be checked against the same error.
    const std::string failed = receive(*task);
    EXPECT_EQ(failed.rfind("error:", 0), 0u) << failed;
    ASSERT_TRUE(delegate->log.waitFor([](const Lines& l) { return !l.empty(); }));
    EXPECT_EQ(delegate->log.lines(), Lines{"complete:" + failed.substr(6)});
    // Only the refused upgrade leaves a response with status 403; the wrong accept value and the
    // closed port report 0.
    EXPECT_EQ(task->response() ? task->response()->statusCode : 0, c.status);
  }
}

TEST_F(WebSocketTaskTest, TextThatIsNotUTF8IsRefused) {
  ServerHarness harness;
  auto task = makeTask(harness.url());
  task->resume();
  // Text that is not UTF-8 fails with EINVAL in the POSIX domain instead of going out.
  EXPECT_EQ(send(*task, URLSessionWebSocketMessage::withString(std::string("\xC3\x28"))),
            "error:NSPOSIXErrorDomain(" + std::to_string(EINVAL) + ")");
  EXPECT_EQ(send(*task, URLSessionWebSocketMessage::withString("fine")), "sent");
  ASSERT_TRUE(harness.log().waitForLine("text:fine"));
  // The server saw only "fine", so the refused text never reached the wire and the task stayed
  // usable.
  EXPECT_EQ(harness.log().lines(), (Lines{"connected", "text:fine"}));
  task->cancel();
}

}  // namespace
}  // namespace servertest
