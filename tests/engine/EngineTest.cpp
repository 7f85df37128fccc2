// The engine over a fake transport: the upgrade, sending and closing, and how a connection ends
// when the server, the transport or the bytes misbehave.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "qor/common/websocket/compression/WSCompression.h"
#include "qor/common/websocket/engine/WSEngine.h"
#include "qor/common/websocket/framer/WSFramer.h"
#include "qor/platform/http/HTTPCookieStorage.h"
#include "qor/platform/socket/NetworkErrors.h"
#include "tests/engine/support/EngineTestSupport.h"

namespace enginetest {
namespace {

using qor::ConnectionState;
using qor::FrameOpCode;
using Lines = std::vector<std::string>;

// This parses the URL and wraps it in a request. Every start goes through it except the one with
// an empty request.
platform::URLRequest requestFor(const std::string& url) { return platform::URLRequest(platform::URL::parse(url)); }

// This builds a peer-closed error in the POSIX domain, wrapped as a PlatformError. Each call makes
// a new object.
qor::ErrorPtr peerClosed() {
  return qor::makeError<qor::PlatformError>(platform::peerClosedError(platform::kNWErrorDomainPOSIX));
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { make(nullptr); }

  // Every object is rebuilt, so tests that loop over cases call this to start each case fresh. The
  // engine gets only the transport and the given compression handler.
  void make(std::shared_ptr<qor::CompressionHandler> compression) {
    transport = qortest::FakeTransport::create();
    engine = qor::WSEngine::create(transport, nullptr, nullptr, nullptr, nullptr, std::move(compression));
    recorder = std::make_shared<EngineRecorder>();
    engine->registerDelegate(recorder);
    server = std::make_unique<FakeServer>(transport);
  }

  // This only asks the engine to start. The transport stays unconnected until the test or the
  // server connects it.
  void start(const std::string& url = "wss://example.com/chat") { engine->start(requestFor(url)); }
  void open(const std::string& extraLines = {}) {
    start();
    server->connectAndAccept(extraLines);
    // open() returns once the recorder has logged connected. A failed ASSERT here ends only
    // open().
    ASSERT_TRUE(recorder->log.waitForLine("connected"));
  }
  void deliver(const Bytes& bytes) { transport->deliverBytes(bytes); }
  // Pending work is settled first, so the lines include everything already delivered.
  Lines events() {
    settle();
    return recorder->log.lines();
  }
  Lines frames() {
    settle();
    return server->clientFrameLines();
  }

  std::shared_ptr<qortest::FakeTransport> transport;
  std::shared_ptr<qor::WSEngine> engine;
  std::shared_ptr<EngineRecorder> recorder;
  std::unique_ptr<FakeServer> server;
};

TEST_F(EngineTest, SendsTheUpgradeAndReportsTheAcceptedAnswer) {
  // A non-default port and a query show that both carry into the request line, Host and Origin.
  start("wss://cookies.example:8443/chat?room=1");
  ASSERT_EQ(transport->connectCalls().size(), 1u);
  EXPECT_EQ(transport->connectCalls()[0].url, "wss://cookies.example:8443/chat?room=1");
  // 60 s is the timeout expected when the request sets none.
  EXPECT_EQ(transport->connectCalls()[0].timeout, 60.0);
  EXPECT_TRUE(transport->writes().empty());  // nothing before the transport is connected

  // The answer and the first frame arrive in one read.
  transport->deliver(ConnectionState::Connected{});
  ASSERT_TRUE(server->waitForWrites(1));
  const std::string upgrade = platform::stringFromBytes(transport->writes()[0]);
  EXPECT_EQ(upgrade.rfind("GET /chat?room=1 HTTP/1.1\r\n", 0), 0u) << upgrade;
  for (const char* field : {"Upgrade: websocket\r\n", "Connection: Upgrade\r\n", "Sec-WebSocket-Version: 13\r\n",
                            "Host: cookies.example:8443\r\n", "Origin: wss://cookies.example:8443\r\n"}) {
    EXPECT_NE(upgrade.find(field), std::string::npos) << field;
  }
  // 24 characters is the base64 length of a 16-byte key.
  EXPECT_EQ(server->lastKey().size(), 24u);
  // The cookie header comes on the 101 answer and must land in the shared cookie storage.
  auto answer = platform::bytesFromString(server->acceptAnswer("Set-Cookie: engine=7; Path=/\r\n"));
  auto frame = serverFrame(FrameOpCode::textFrame, "first");
  answer.insert(answer.end(), frame.begin(), frame.end());
  // Answer and first frame arrive in one read, which checks that bytes after the header end are
  // parsed as frames.
  deliver(answer);

  EXPECT_TRUE(recorder->log.waitForLine("text:first"));
  EXPECT_EQ(events(), (Lines{"connected", "text:first"}));
  auto cookies = platform::HTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(
      *platform::URL::parse("wss://cookies.example:8443/other"));
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0].name + "=" + cookies[0].value, "engine=7");
}

TEST_F(EngineTest, StartsOnlyWithAURLAndNotTwiceOnceOpen) {
  // A request without a URL is ignored, with no transport connect.
  engine->start(platform::URLRequest());
  EXPECT_TRUE(transport->connectCalls().empty());

  // Before the upgrade another start connects again, with the new request.
  start("wss://example.com/a");
  start("wss://example.com/b");
  ASSERT_EQ(transport->connectCalls().size(), 2u);
  EXPECT_EQ(transport->connectCalls()[1].url, "wss://example.com/b");
  server->connectAndAccept();
  ASSERT_TRUE(recorder->log.waitForLine("connected"));
  // Once upgraded, a further start is ignored, so the count stays at 2.
  start("wss://example.com/c");
  EXPECT_EQ(transport->connectCalls().size(), 2u);
}

TEST_F(EngineTest, WritesBeforeTheUpgradeAreDroppedAndLaterOnesGoOutInOrder) {
  std::atomic<int> completions{0};
  start();
  // This is written after start but before the upgrade. It is dropped, and its completion never
  // runs.
  engine->writeString("too early", [&] { ++completions; });
  settle();
  server->connectAndAccept();
  ASSERT_TRUE(recorder->log.waitForLine("connected"));
  // Twenty texts and one binary give 21 completions, and the early write adds no 22nd.
  for (int i = 0; i < 20; ++i) engine->writeString("m" + std::to_string(i), [&] { ++completions; });
  engine->writeData(Bytes(300, 0x5A), FrameOpCode::binaryFrame, [&] { ++completions; });

  Lines expected;
  for (int i = 0; i < 20; ++i) expected.push_back("text:m" + std::to_string(i));
  expected.push_back("binary:300");
  EXPECT_EQ(frames(), expected);
  EXPECT_EQ(completions, 21);
  // Every frame is masked.
  auto writes = transport->writes();
  // The loop starts at 1 because writes[0] is the upgrade request. In each frame the mask flag is
  // the top bit of the second byte.
  for (size_t i = 1; i < writes.size(); ++i) EXPECT_TRUE(writes[i][1] & 0x80) << i;
}

TEST_F(EngineTest, StopBeforeTheUpgradeDoesNothingAndForceStopDisconnects) {
  start();
  transport->deliver(ConnectionState::Connected{});
  ASSERT_TRUE(server->waitForWrites(1));
  // Before the upgrade, stop writes no close frame and leaves the transport connected.
  engine->stop(1000);
  settle();
  EXPECT_EQ(transport->writes().size(), 1u);
  EXPECT_EQ(transport->disconnectCount(), 0);
  // forceStop disconnects at once, and the delegate sees only the cancellation, with no error.
  engine->forceStop();
  EXPECT_EQ(transport->disconnectCount(), 1);
  EXPECT_EQ(events(), (Lines{"cancelled"}));
}

TEST_F(EngineTest, StopAfterTheUpgradeClosesDisconnectsAndAllowsANewStart) {
  open();
  engine->stop(1000);
  ASSERT_TRUE(recorder->log.waitForLine("cancelled"));
  EXPECT_EQ(frames(), (Lines{"close:1000"}));
  // The close frame's unmasked payload is exactly the code.
  auto close = transport->writes().back();
  // The close frame has 2 header bytes, 4 mask bytes and a 2-byte code, 8 bytes in all. Each
  // payload byte is masked by XOR with the key byte at its index mod 4, so bytes 6 and 7 unmask
  // with bytes 2 and 3 to give 0x03E8, which is 1000.
  ASSERT_EQ(close.size(), 8u);
  EXPECT_EQ(close[6] ^ close[2], 0x03);
  EXPECT_EQ(close[7] ^ close[3], 0xE8);
  // Stop disconnects the transport once, and a later start connects again.
  EXPECT_EQ(transport->disconnectCount(), 1);

  start();
  EXPECT_EQ(transport->connectCalls().size(), 2u);
}

TEST_F(EngineTest, PingsAreAnsweredWithTheirPayload) {
  struct Case {
    const char* name;
    std::string payload;
    bool respond;
    Lines pongs;
  };
  const Case cases[] = {
      {"with payload", "are you there", true, {"pong:are you there"}},
      {"empty", "", true, {"pong:"}},
      {"answering switched off", "hi", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh engine, so one case's pong setting and frames don't carry over.
    make(nullptr);
    engine->setRespondToPingWithPong(c.respond);
    open();
    deliver(serverFrame(FrameOpCode::ping, c.payload));
    // The ping is reported in every case. Only the pong depends on the setting.
    EXPECT_EQ(events(), (Lines{"connected", "ping:" + c.payload}));
    // An empty ping is still answered, with an empty pong.
    EXPECT_EQ(frames(), c.pongs);
  }
}

TEST_F(EngineTest, TheServersCloseIsReportedAndAnsweredWithItsCode) {
  open();
  deliver(serverFrame(FrameOpCode::connectionClose, closePayload(1001, "bye")));
  ASSERT_TRUE(recorder->log.waitForLine("cancelled"));
  // The server's code and reason reach the delegate before the cancellation.
  EXPECT_EQ(events(), (Lines{"connected", "disconnected:1001:bye", "cancelled"}));
  // The answering close repeats the server's code 1001.
  EXPECT_EQ(frames(), (Lines{"close:1001"}));
  EXPECT_EQ(transport->disconnectCount(), 1);
}

// A refused answer ends the connection with one error: no close frame (nothing was upgraded), the
// transport disconnected, and the answer's body never read as frames.
TEST_F(EngineTest, ARefusedUpgradeEndsWithOneErrorAndTheTransportDisconnected) {
  // The answer's body is a whole text frame. Had the engine read it as a frame, a text:leaked line
  // would appear.
  const std::string leak = platform::stringFromBytes(serverFrame(FrameOpCode::textFrame, "leaked"));
  auto withBody = [&](const std::string& head) {
    // Content-Length counts the frame, so the body is well-formed HTTP.
    return head + "Content-Length: " + std::to_string(leak.size()) + "\r\n\r\n" + leak;
  };
  struct Case {
    const char* name;
    std::function<std::string(const FakeServer&)> answer;
    std::string error;
  };
  // In each expected error the first number is the upgrade error's case (0 for a non-upgrade
  // status, 1 for unreadable data) and the second is the status. A 200 is refused just like a 403.
  const Case cases[] = {
      {"403", [&](const FakeServer&) { return withBody("HTTP/1.1 403 Forbidden\r\n"); }, "HTTPUpgradeError(0,403)"},
      {"200", [&](const FakeServer&) { return withBody("HTTP/1.1 200 OK\r\n"); }, "HTTPUpgradeError(0,200)"},
      {"garbage", [&](const FakeServer&) { return "no status line here\r\n\r\n" + leak; }, "HTTPUpgradeError(1,0)"},
      {"wrong accept key",
       [&](const FakeServer&) {
         // This is a well-formed 101 whose accept value does not match the key the engine sent.
         return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Accept: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n" + leak;
       },
       "WSError(securityError,1,accept header doesn't match)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make(nullptr);
    start();
    transport->deliver(ConnectionState::Connected{});
    ASSERT_TRUE(server->waitForWrites(1));
    deliver(platform::bytesFromString(c.answer(*server)));
    ASSERT_TRUE(recorder->log.waitForLine("cancelled"));
    EXPECT_EQ(events(), (Lines{"error:" + c.error, "cancelled"}));
    EXPECT_EQ(transport->writes().size(), 1u);  // the upgrade request only
    EXPECT_EQ(transport->disconnectCount(), 1);
  }
}

TEST_F(EngineTest, ATransportFailureEndsTheConnectionBeforeAndAfterTheUpgrade) {
  start();
  // The failure carries no error and comes before the upgrade. It is logged as error:none, with
  // nothing written and one disconnect.
  transport->deliver(ConnectionState::Failed{nullptr});
  ASSERT_TRUE(recorder->log.waitForLine("cancelled"));
  EXPECT_EQ(events(), (Lines{"error:none", "cancelled"}));
  EXPECT_TRUE(transport->writes().empty());
  EXPECT_EQ(transport->disconnectCount(), 1);

  make(nullptr);
  open();
  transport->deliver(ConnectionState::Failed{nullptr});
  ASSERT_TRUE(recorder->log.waitForLine("cancelled"));
  EXPECT_EQ(events(), (Lines{"connected", "error:none", "cancelled"}));
  // After the upgrade, the same failure still sends a close frame with 1000 before the connection
  // ends.
  EXPECT_EQ(frames(), (Lines{"close:1000"}));
}

// After the first error the codec and the collector go on forming events; the engine acts on none.
TEST_F(EngineTest, OnlyTheFirstErrorOfAConnectionCounts) {
  // 1 << 20 is 1,048,576 bytes.
  const Bytes mebibyte(1 << 20, 'a');
  auto repeat = [](const Bytes& frame, int times) {
    std::vector<Bytes> out(static_cast<size_t>(times), frame);
    return out;
  };
  struct Case {
    const char* name;
    std::vector<Bytes> chunks;
    std::string error;
    uint16_t closeCode;
  };
  std::vector<Bytes> tooBig{serverFrame(FrameOpCode::textFrame, mebibyte, false)};
  // A text start plus 16 continuations is 17 MiB, which this case expects to exceed the limit.
  // Thirty small continuations then follow it through the codec.
  for (int i = 0; i < 16; ++i) tooBig.push_back(serverFrame(FrameOpCode::continueFrame, mebibyte, false));
  for (auto& f : repeat(serverFrame(FrameOpCode::continueFrame, "more", false), 30)) tooBig.push_back(f);
  // These are thirty finished continue frames with no message started before them.
  std::vector<Bytes> continueFirst = repeat(serverFrame(FrameOpCode::continueFrame, "x"), 30);
  const Case cases[] = {
      {"message too big, then continue frames", tooBig, "WSError(protocolError,1009,message is longer than allowed)",
       1009},
      {"continue frames without a start", continueFirst,
       "WSError(protocolError,1002,first frame can't be a continue frame)", 1002},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make(nullptr);
    open();
    for (const auto& chunk : c.chunks) deliver(chunk);
    // These arrive after the error: the ping gets no pong, the text gets no line and the close
    // gets no second close frame.
    deliver(serverFrame(FrameOpCode::ping, "after"));
    deliver(serverFrame(FrameOpCode::textFrame, "after"));
    deliver(serverFrame(FrameOpCode::connectionClose, closePayload(1000)));
    // The 30 s wait allows for parsing 17 MiB.
    ASSERT_TRUE(recorder->log.waitForLine("cancelled", std::chrono::seconds(30)));
    EXPECT_EQ(events(), (Lines{"connected", "error:" + c.error, "cancelled"}));
    // The one close frame sent carries the code of the first error, 1009 or 1002.
    EXPECT_EQ(frames(), (Lines{"close:" + std::to_string(c.closeCode)}));
  }
}

TEST_F(EngineTest, NothingFollowsOurCloseFrame) {
  open();
  std::atomic<int> completions{0};
  // Holding writes keeps our close frame unfinished while the server's frames arrive.
  transport->setHoldWrites(true);
  engine->stop(1000);
  settle();
  // This is written after our close frame, so it is never sent and its completion never runs.
  engine->writeString("after close", [&] { ++completions; });
  // The server's ping and its answering close arrive before our close frame's write completes.
  deliver(serverFrame(FrameOpCode::ping, "p"));
  deliver(serverFrame(FrameOpCode::connectionClose, closePayload(1000)));
  settle();
  transport->completeHeldWrites();
  ASSERT_TRUE(recorder->log.waitForLine("cancelled"));
  EXPECT_EQ(frames(), (Lines{"close:1000"}));
  EXPECT_EQ(completions, 0);
  // The ping is reported but not answered. The server's close is reported with an empty reason and
  // gets no second close frame.
  EXPECT_EQ(events(), (Lines{"connected", "ping:p", "disconnected:1000:", "cancelled"}));
}

TEST_F(EngineTest, ControlFramesAbove125BytesAreNeverSent) {
  open();
  struct Case {
    FrameOpCode opcode;
    size_t size;
    bool sent;
  };
  // Control frames may carry at most 125 bytes, so 126 is refused for ping and pong but accepted
  // for binary.
  const Case cases[] = {{FrameOpCode::ping, 125, true}, {FrameOpCode::ping, 126, false},
                        {FrameOpCode::pong, 125, true}, {FrameOpCode::pong, 4000, false},
                        {FrameOpCode::binaryFrame, 126, true}};
  Lines expected;
  std::atomic<int> completions{0};
  int expectedCompletions = 0;
  for (const auto& c : cases) {
    engine->writeData(Bytes(c.size, 'z'), c.opcode, [&] { ++completions; });
    // A refused write also never calls its completion.
    if (!c.sent) continue;
    ++expectedCompletions;
    const std::string payload(c.size, 'z');
    expected.push_back(c.opcode == FrameOpCode::ping   ? "ping:" + payload
                       : c.opcode == FrameOpCode::pong ? "pong:" + payload
                                                       : "binary:" + std::to_string(c.size));
  }
  EXPECT_EQ(frames(), expected);
  EXPECT_EQ(completions, expectedCompletions);
}

TEST_F(EngineTest, OnlyTextAndBinaryMessagesAreCompressed) {
  make(std::make_shared<qor::WSCompression>());
  start();
  transport->deliver(ConnectionState::Connected{});
  ASSERT_TRUE(server->waitForWrites(1));
  // The request offers permessage-deflate, and the answer below accepts it with a window size.
  EXPECT_NE(platform::stringFromBytes(transport->writes()[0]).find("Sec-WebSocket-Extensions: permessage-deflate"),
            std::string::npos);
  deliver(platform::bytesFromString(
      server->acceptAnswer("Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits=15\r\n")));
  ASSERT_TRUE(recorder->log.waitForLine("connected"));

  engine->writeString(std::string(500, 'a'), nullptr);
  engine->writeData(Bytes(500, 'b'), FrameOpCode::binaryFrame, nullptr);
  engine->writeData(platform::bytesFromString("ping"), FrameOpCode::ping, nullptr);
  engine->writeData(platform::bytesFromString("pong"), FrameOpCode::pong, nullptr);
  // "Hello" as compressed by the server (RFC 7692, section 7.2.3.1).
  deliver(Bytes{0xC1, 0x07, 0xF2, 0x48, 0xCD, 0xC9, 0xC9, 0x07, 0x00});
  engine->stop(1000);
  ASSERT_TRUE(recorder->log.waitForLine("cancelled"));
  settle();
  // The writes in order are text, binary, ping, pong, then the close frame from stop. Only the
  // first two are compressed.
  const bool expected[] = {true, true, false, false, false};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(server->clientFrameCompressed(i), expected[i]) << i;
  // The ping payload goes out uncompressed and stays readable.
  EXPECT_EQ(server->clientFrameLines()[2], "ping:ping");
  // The compressed server frame reaches the delegate decompressed.
  EXPECT_EQ(events(), (Lines{"connected", "text:Hello", "cancelled"}));
}

// A compression handler that notes whether it was asked to compress before it was loaded, and
// tries to send while it is being loaded.
class ProbingCompression : public qor::CompressionHandler {
 public:
  // load tries a write while it runs, then sleeps, so any compress call racing the load finds
  // loaded still false.
  void load(const qor::HeaderFields&) override {
    if (auto e = engine.lock()) e->writeString("during load", nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    loaded = true;
  }
  // Data passes through unchanged.
  qor::DecompressResult decompress(const Bytes& data, bool) override { return data; }
  platform::OptBytes compress(const Bytes&) override {
    // This records any call made before load finished, and it always returns nullopt.
    if (!loaded) compressedBeforeLoad = true;
    return std::nullopt;
  }
  // The handler reports negotiated regardless of what the answer said.
  bool isNegotiated() const override { return true; }
  // The pointer is weak, so the handler held by the engine does not keep the engine alive.
  std::weak_ptr<qor::WSEngine> engine;
  std::atomic<bool> loaded{false};
  std::atomic<bool> compressedBeforeLoad{false};
};

TEST_F(EngineTest, TheCompressorIsLoadedBeforeSendingOpens) {
  auto compression = std::make_shared<ProbingCompression>();
  make(compression);
  // This is set after make(), because the engine only exists from then on.
  compression->engine = engine;
  open();
  engine->writeString("after", nullptr);
  // The write made during load never goes out. Only the later one does.
  EXPECT_EQ(frames(), (Lines{"text:after"}));
  EXPECT_FALSE(compression->compressedBeforeLoad);
}

// The end of a connection reaches the delegate after every frame received before it.
TEST_F(EngineTest, TheConnectionsEndArrivesAfterItsFrames) {
  for (bool failed : {true, false}) {
    SCOPED_TRACE(failed ? "failed" : "cancelled");
    make(nullptr);
    open();
    Lines expected{"connected"};
    // 300 frames queued ahead of the end give the end many frames it could overtake.
    for (int i = 0; i < 300; ++i) {
      deliver(serverFrame(FrameOpCode::textFrame, "answer " + std::to_string(i)));
      expected.push_back("text:answer " + std::to_string(i));
    }
    if (failed) {
      transport->deliver(ConnectionState::Failed{peerClosed()});
      // describeError of a fresh peerClosed() must match the line logged for the delivered one.
      expected.push_back("error:" + describeError(peerClosed()));
    }
    transport->deliver(ConnectionState::Cancelled{});
    expected.push_back("cancelled");
    ASSERT_TRUE(recorder->log.waitFor([&](const Lines& lines) { return lines.size() >= expected.size(); }));
    auto lines = events();
    // A failure's own close and disconnect may add a second cancellation behind.
    ASSERT_GE(lines.size(), expected.size());
    // Lines beyond the expected ones are dropped before comparing.
    lines.resize(expected.size());
    EXPECT_EQ(lines, expected);
  }
}

TEST_F(EngineTest, TheStreamsEndAfterTheCloseHandshakeIsNoError) {
  open();
  transport->setHoldWrites(true);
  // The server's close arrives while our answering close is held, then the stream ends with a
  // peer-closed failure.
  deliver(serverFrame(FrameOpCode::connectionClose, closePayload(1000, "done")));
  transport->deliver(ConnectionState::Failed{peerClosed()});
  settle();
  transport->completeHeldWrites();
  ASSERT_TRUE(recorder->log.waitForLine("cancelled"));
  // No error line appears: after the close handshake has begun, the peer closing is an ordinary
  // end.
  EXPECT_EQ(events(), (Lines{"connected", "disconnected:1000:done", "cancelled"}));
}

// Bytes an earlier connection left behind must not run into the next connection's answer or frames.
TEST_F(EngineTest, EachStartForgetsWhatTheLastConnectionLeft) {
  const Bytes halfFrame = [] {
    auto f = serverFrame(FrameOpCode::textFrame, "old message");
    // This keeps only the first 4 bytes of the frame.
    f.resize(4);
    return f;
  }();
  struct Case {
    const char* name;
    bool upgraded;  // the leftover arrives after the upgrade
    Bytes leftover;
  };
  const Case cases[] = {
      {"half a frame", true, halfFrame},
      {"a message without its last fragment", true, serverFrame(FrameOpCode::textFrame, "old", false)},
      {"half a refusing answer", false, platform::bytesFromString("HTTP/1.1 403 Forb")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make(nullptr);
    if (c.upgraded) {
      open();
      deliver(c.leftover);
      settle();
      engine->stop(1000);
      ASSERT_TRUE(recorder->log.waitForLine("cancelled"));
    } else {
      start();
      transport->deliver(ConnectionState::Connected{});
      ASSERT_TRUE(server->waitForWrites(1));
      deliver(c.leftover);
      settle();
    }
    // The new start must connect again and start from none of the leftover bytes.
    start();
    ASSERT_EQ(transport->connectCalls().size(), 2u);
    server->connectAndAccept();
    deliver(serverFrame(FrameOpCode::textFrame, "new"));
    ASSERT_TRUE(recorder->log.waitForLine("text:new"));
    // Any leftover read into the new answer or frames would show up here as an error line.
    EXPECT_EQ(recorder->log.count("error"), 0u) << testing::PrintToString(events());
  }
}

TEST_F(EngineTest, PathChangesAreReportedAndWaitingIsNot) {
  open();
  // Waiting makes no line, while viability and a better path are reported as 0 and 1.
  transport->deliver(ConnectionState::Waiting{});
  transport->deliver(ConnectionState::Viability{false});
  transport->deliver(ConnectionState::ShouldReconnect{true});
  EXPECT_EQ(events(), (Lines{"connected", "viability:0", "better:1"}));
}

}  // namespace
}  // namespace enginetest
