// The engine over the URL session's WebSocket task, with scripted tasks: which events it makes of
// the session's messages and the task's messages, what it asks of the task, and that a replaced or
// failed task cannot disturb the owner.
#include <gtest/gtest.h>

#include "qor/common/websocket/WSError.h"
#include "qor/common/websocket/client/WebSocket.h"
#include "qor/common/websocket/engine/NativeEngine.h"
#include "qor/platform/OSVersion.h"
#include "qor/platform/http/URLError.h"
#include "tests/engine/support/EngineTestSupport.h"
#include "tests/engine/support/ScriptedWebSocketTask.h"

namespace enginetest {
namespace {

using platform::URLSessionWebSocketMessage;
using Lines = std::vector<std::string>;

// Keeps the events themselves (the connected headers among them) beside their log lines.
class KeepingRecorder : public qor::EngineDelegate {
 public:
  // The event is stored before its line is logged, so a test that has seen the line in the log
  // also finds the event in events().
  void didReceive(qor::WebSocketEvent event) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
    }
    log.add(describeEvent(event));
  }
  // Returns a copy under the lock, so a test can index it while the engine keeps reporting from
  // another thread.
  std::vector<qor::WebSocketEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  EventLog log;

 private:
  // Mutable so that the const events() can lock it.
  mutable std::mutex mutex_;
  std::vector<qor::WebSocketEvent> events_;
};

class NativeEngineTest : public ::testing::Test {
 protected:
  // Each test gets its own engine. The recorder is registered before any start, so the first
  // connected event is not missed.
  void SetUp() override {
    engine = qor::NativeEngine::create();
    engine->registerDelegate(recorder);
  }
  // Starts the engine on a fixed wss URL and returns the newest task from the factory. The EXPECT
  // marks the test as failed but lets it go on when there is no task or the task was not resumed.
  std::shared_ptr<ScriptedWebSocketTask> start() {
    engine->start(platform::URLRequest(platform::URL::parse("wss://example.com/ws")));
    auto task = tasks.last();
    EXPECT_TRUE(task && task->resumed());
    return task;
  }
  // Waits until the session's delegate queue has delivered everything asked so far.
  static void settleSession() { settle(); }
  // The engine asks again for the next message after it reported one.
  static bool waitForReceive(const std::shared_ptr<ScriptedWebSocketTask>& task) {
    // After settling, exactly one waiting receive means the engine armed its loop again once, and
    // not zero times or twice.
    settle();
    return task->waitingReceives() == 1;
  }

  // Holds the scripted tasks the engine is given; last() is read as the newest and tasks() as all
  // of them.
  ScriptedTaskFactory tasks;
  std::shared_ptr<qor::NativeEngine> engine;
  // Set here so SetUp can register it. A test that replaces it must register the new recorder
  // itself.
  std::shared_ptr<KeepingRecorder> recorder = std::make_shared<KeepingRecorder>();
};

TEST_F(NativeEngineTest, TurnsTheSessionsMessagesAndReceivedMessagesIntoEvents) {
  auto task = start();
  EXPECT_EQ(task->waitingReceives(), 1u);  // the loop is armed before the task runs
  task->open();
  ASSERT_TRUE(task->deliver(URLSessionWebSocketMessage::withString("hello")));
  // Each deliver is asserted to succeed, so the test waits for the receive to be armed again
  // before it sends the next message.
  ASSERT_TRUE(waitForReceive(task));
  ASSERT_TRUE(task->deliver(URLSessionWebSocketMessage::withData({1, 2, 3})));
  ASSERT_TRUE(waitForReceive(task));
  task->closeWith(4001, platform::bytesFromString("server says bye"));
  // Four lines are expected: connected, the two messages, and the close.
  ASSERT_TRUE(recorder->log.waitFor([](const Lines& l) { return l.size() == 4; }));
  EXPECT_EQ(recorder->log.lines(), (Lines{"connected", "text:hello", "binary:3", "disconnected:4001:server says bye"}));
  const auto events = recorder->events();
  // The Connected headers always carry Sec-WebSocket-Protocol; with no protocol given to open(),
  // its value is empty.
  const auto* connected = events[0].as<qor::WebSocketEvent::Connected>();
  ASSERT_TRUE(connected);
  EXPECT_EQ(connected->headers, (qor::HeaderFields{{"Sec-WebSocket-Protocol", ""}}));
}

TEST_F(NativeEngineTest, OpenAndCloseCarryWhatTheSessionSays) {
  // protocol goes to open(), reason goes to the close, and the last two fields are the expected
  // header value and log line.
  struct Case {
    std::optional<std::string> protocol;
    platform::OptBytes reason;
    std::string connectedValue;
    std::string closedLine;
  };
  // A missing protocol and an empty one both give an empty header. A missing, empty or non-UTF-8
  // reason all give an empty reason in the line.
  const Case cases[] = {
      {"chat", platform::bytesFromString("done"), "chat", "disconnected:1000:done"},
      {std::nullopt, std::nullopt, "", "disconnected:1000:"},
      {"", platform::Bytes{}, "", "disconnected:1000:"},
      {std::nullopt, platform::Bytes{0xC3, 0x28}, "", "disconnected:1000:"},  // not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.closedLine + " " + c.connectedValue);
    // A fresh recorder for each case makes indexes 0 and 1 refer to this case's events. The engine
    // is kept across cases, so each start replaces the task from the case before.
    recorder = std::make_shared<KeepingRecorder>();
    engine->registerDelegate(recorder);
    auto task = start();
    task->open(c.protocol);
    task->closeWith(1000, c.reason);
    // Two lines are expected: connected, then disconnected.
    ASSERT_TRUE(recorder->log.waitFor([](const Lines& l) { return l.size() == 2; }));
    EXPECT_EQ(recorder->log.lines()[1], c.closedLine);
    EXPECT_EQ(recorder->events()[0].as<qor::WebSocketEvent::Connected>()->headers.at("Sec-WebSocket-Protocol"),
              c.connectedValue);
  }
}

TEST_F(NativeEngineTest, TheReceiveLoopStopsAtItsFirstFailure) {
  auto task = start();
  task->open();
  // The assert shows that a receive was waiting when the failure arrived.
  ASSERT_TRUE(task->failReceive(platform::urlError(platform::kURLErrorNetworkConnectionLost)));
  ASSERT_TRUE(recorder->log.waitForLine("error:NSURLErrorDomain(-1005)"));
  // Settling first lets any receive the engine armed again show up in the count below.
  settleSession();
  EXPECT_EQ(task->waitingReceives(), 0u);  // not asked again: an ended task would fail at once, forever
  EXPECT_EQ(recorder->log.count("error:"), 1u);
}

TEST_F(NativeEngineTest, ANewStartCancelsTheTaskBeforeAndDropsWhatItStillReports) {
  auto first = start();
  first->open();
  ASSERT_TRUE(recorder->log.waitForLine("connected"));
  auto second = start();
  EXPECT_NE(first, second);
  EXPECT_EQ(first->cancels(), 1);
  EXPECT_EQ(second->cancels(), 0);

  // The old task's end, message and failure do not reach the owner as the new connection's.
  first->deliver(URLSessionWebSocketMessage::withString("late"));
  // The old task closes with 1001; only "connected" lines and the new task's message should
  // appear.
  first->closeWith(1001, std::nullopt);
  second->open();
  ASSERT_TRUE(second->deliver(URLSessionWebSocketMessage::withString("fresh")));
  ASSERT_TRUE(recorder->log.waitForLine("text:fresh"));
  settleSession();
  // The first "connected" comes from the old task before the restart and the second from the new
  // task. The late text and the 1001 close leave no line.
  EXPECT_EQ(recorder->log.lines(), (Lines{"connected", "connected", "text:fresh"}));
  EXPECT_EQ(second->waitingReceives(), 1u);  // one loop on the new task, not two
}

TEST_F(NativeEngineTest, StopsAskTheTaskToCloseAndAForcedStopNeverSendsACloseFrame) {
  // With version 17 and no custom engine, WebSocket::create picks NativeEngine, so the scripted
  // factory makes the task.
  platform::ScopedOperatingSystemVersion version({17, 0, 0});
  auto socket = qor::WebSocket::create(platform::URLRequest(platform::URL::parse("wss://example.com/ws")),
                                       std::make_shared<qor::FoundationSecurity>(), nullptr, false);
  socket->connect();
  auto task = tasks.last();
  ASSERT_TRUE(task);
  // disconnect() with no code reaches the task as 1000.
  socket->disconnect();
  socket->disconnect(4000);
  socket->forceDisconnect();
  // 1006 only reports an abnormal end: the task takes it as "abort without a close frame".
  EXPECT_EQ(task->closeCodes(), (std::vector<int64_t>{1000, 4000, 1006}));
}

TEST_F(NativeEngineTest, WritesGoToTheTaskByOpcode) {
  auto task = start();
  struct Case {
    qor::FrameOpCode opcode;
    std::string sent;  // "" when nothing is sent
    bool completes;
  };
  const Case cases[] = {
      {qor::FrameOpCode::textFrame, "string:abc", true},   {qor::FrameOpCode::binaryFrame, "data:abc", true},
      {qor::FrameOpCode::ping, "ping", false},             {qor::FrameOpCode::pong, "", false},
      {qor::FrameOpCode::connectionClose, "", false},      {qor::FrameOpCode::continueFrame, "", false},
      {qor::FrameOpCode::unknown, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.opcode));
    // Counts taken before each write, so each case sees only what its own write sent.
    const auto sentBefore = task->sent().size();
    const int pingsBefore = task->pings();
    // Shared and atomic, because the completion may run on the session's queue and must outlive
    // this loop step.
    auto completed = std::make_shared<std::atomic<int>>(0);
    engine->writeData(platform::bytesFromString("abc"), c.opcode, [completed] { ++*completed; });
    std::string sent;
    if (task->sent().size() > sentBefore) {
      const auto m = task->sent().back();
      // String messages are shown as "string:" and data messages as "data:", so a text write and a
      // binary write can be told apart.
      sent = m.type == URLSessionWebSocketMessage::Type::string ? "string:" + m.string
                                                                : "data:" + platform::stringFromBytes(m.data);
    } else if (task->pings() > pingsBefore) {
      sent = "ping";
    }
    EXPECT_EQ(sent, c.sent);
    // Only text and binary writes are expected to call their completion; ping and the unsent
    // opcodes leave it uncalled.
    if (c.completes) {
      // A failed send completes too: the engine does not report send failures.
      ASSERT_TRUE(task->completeSend(platform::urlError(platform::kURLErrorNetworkConnectionLost)));
    }
    // Settling lets a completion queued on the session run before the count is checked.
    settleSession();
    EXPECT_EQ(*completed, c.completes ? 1 : 0);
  }
}

TEST_F(NativeEngineTest, TextThatIsNotUTF8IsRefusedWithAnErrorEvent) {
  auto task = start();
  bool completed = false;
  engine->writeData(platform::Bytes{'o', 'k', 0xC3, 0x28}, qor::FrameOpCode::textFrame, [&] { completed = true; });
  engine->writeString(std::string("\xED\xA0\x80"), [&] { completed = true; });  // a surrogate
  engine->writeString("fine", nullptr);
  // Neither bad write reached the task; only "fine" was sent.
  ASSERT_EQ(task->sent().size(), 1u);
  EXPECT_EQ(task->sent()[0].string, "fine");
  // The lines are read without waiting, so each refusal is reported within its write call as a
  // protocolError with code 1007.
  EXPECT_EQ(recorder->log.lines(), (Lines{"error:WSError(protocolError,1007,not valid UTF-8 data)",
                                          "error:WSError(protocolError,1007,not valid UTF-8 data)"}));
  settleSession();
  // Refused writes never call their completion.
  EXPECT_FALSE(completed);
}

TEST_F(NativeEngineTest, WithoutATaskNothingHappens) {
  int completed = 0;
  for (auto opcode : {qor::FrameOpCode::textFrame, qor::FrameOpCode::binaryFrame, qor::FrameOpCode::ping}) {
    engine->writeData(platform::bytesFromString("x"), opcode, [&] { ++completed; });
  }
  engine->writeString("x", [&] { ++completed; });
  engine->writeData(platform::Bytes{0xFF}, qor::FrameOpCode::textFrame, [&] { ++completed; });
  // stop and forceStop with no task send nothing and report nothing.
  engine->stop(1000);
  engine->forceStop();
  settleSession();
  EXPECT_EQ(completed, 0);
  // Writes alone never make a task; only start does.
  EXPECT_TRUE(tasks.tasks().empty());
  EXPECT_TRUE(recorder->log.lines().empty());
}

}  // namespace
}  // namespace enginetest
