// The WebSocket server on the wire, driven by raw TCP clients: the upgrade and its answer, refused
// requests, frames from the client, frames to it, the close, and the table of connections.
#include <gtest/gtest.h>

#include <thread>

#include "qor/common/websocket/http/FoundationHTTPServerHandler.h"
#include "qor/platform/http/HTTPMessage.h"
#include "tests/server/support/ServerHarness.h"

namespace servertest {
namespace {

using enginetest::closePayload;
using qor::FrameOpCode;
using Lines = std::vector<std::string>;

// rfind starting at position 0 can match only at the start, so this is a prefix test that never
// scans the rest of the string.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The answer's fields, read with the platform's own response reader.
platform::HTTPMessage answerHead(const std::string& received) {
  // Feeding the received bytes into an empty response lets the platform parser split the status
  // line and header fields, so tests can look fields up by name.
  auto message = platform::HTTPMessage::emptyResponse();
  message.appendBytes(platform::bytesFromString(received));
  return message;
}

TEST(ServerTest, TheUpgradeIsAnsweredWithTheKeysAcceptValueWhateverTheChunks) {
  // The extra X-Tenant field is looked up later in lower case, which checks that the field lookup
  // ignores case.
  const std::string request = upgradeRequest("dGhlIHNhbXBsZSBub25jZQ==", "X-Tenant: t1\r\n");
  struct Case {
    const char* name;
    std::vector<size_t> cuts;  // where the request is cut into writes
  };
  // Every offset from 1 to size-1 becomes a cut, so each write carries one byte and the final
  // substr sends the last byte.
  std::vector<size_t> everyByte;
  for (size_t i = 1; i < request.size(); ++i) everyByte.push_back(i);
  const Case cases[] = {
      {"whole", {}},
      {"two chunks", {request.size() / 2}},
      {"cut inside the end of the head", {request.size() - 3}},
      {"byte by byte", everyByte},
  };
  // Each case gets a fresh harness and client, so the "connected" count and the connectionIDs size
  // refer to that case alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServerHarness harness;
    RawClient client(harness.port());
    size_t from = 0;
    // Cuts are absolute offsets. For a 200-byte request, the "two chunks" case writes bytes 0 to
    // 100, then 100 to 200 through the substr after the loop.
    for (size_t cut : c.cuts) {
      client.write(request.substr(from, cut - from));
      from = cut;
      // The pause gives the server a chance to read each chunk separately. The byte-by-byte case
      // skips it so that hundreds of writes do not add seconds.
      if (c.cuts.size() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    client.write(request.substr(from));
    const std::string answer = client.readHead();
    EXPECT_TRUE(startsWith(answer, "HTTP/1.1 101 Switching Protocols\r\n")) << answer;
    auto head = answerHead(answer);
    ASSERT_TRUE(head.isHeaderComplete());
    // RFC 6455, section 1.3.
    EXPECT_EQ(head.headerFieldValue("Sec-WebSocket-Accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    EXPECT_EQ(head.headerFieldValue("Upgrade"), "websocket");
    EXPECT_EQ(head.headerFieldValue("Connection"), "Upgrade");
    // However the request was chunked, exactly one connection event and one table entry must
    // result.
    ASSERT_TRUE(harness.log().waitForLine("connected"));
    EXPECT_EQ(harness.log().count("connected"), 1u);
    const auto fields = harness.connectedHeaders().at(0);
    EXPECT_EQ(qor::findHeaderField(fields, "x-tenant"), "t1");
    EXPECT_EQ(qor::findHeaderField(fields, "Sec-WebSocket-Version"), "13");
    // The handler receives exactly six header fields for this request, so chunking neither
    // duplicated nor split any field.
    EXPECT_EQ(fields.size(), 6u);
    EXPECT_EQ(harness.server->connectionIDs().size(), 1u);
  }
}

// With false, the harness sends nothing back. The request head and two frames go out in one write,
// so the frame bytes arrive in the same read as the head and must be handed on to the codec rather
// than dropped.
TEST(ServerTest, BytesBehindTheRequestHeadGoToTheCodec) {
  ServerHarness harness(false);
  RawClient client(harness.port());
  auto bytes = platform::bytesFromString(upgradeRequest());
  for (const auto& frame : {clientFrame(FrameOpCode::textFrame, "first"), clientFrame(FrameOpCode::ping, "p")}) {
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  client.write(bytes);
  ASSERT_TRUE(harness.log().waitForLine("ping:p"));
  EXPECT_EQ(harness.log().lines(), (Lines{"connected", "text:first", "ping:p"}));
}

TEST(ServerTest, ARefusedRequestGetsA400AndTheNextRequestIsReadAfresh) {
  // About 70 KiB in a single field, used to push a head past the server's size limit.
  const std::string longField = "X-Long: " + std::string(70 * 1024, 'a') + "\r\n";
  struct Case {
    const char* name;
    std::string request;
    // false: the refusal comes before the head's end, and what follows of it cannot be a request
    bool ends = true;
  };
  const Case cases[] = {
      {"POST", "POST /chat HTTP/1.1\r\nHost: h\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n"},
      {"lower-case get", "get /chat HTTP/1.1\r\nHost: h\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n"},
      {"no key", "GET /chat HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n"},
      {"an empty key", upgradeRequest("")},
      {"no fields", "GET /chat HTTP/1.1\r\n\r\n"},
      {"no version in the request line", "GET /chat\r\nSec-WebSocket-Key: a2V5\r\n\r\n"},
      {"a blank before the colon", "GET /chat HTTP/1.1\r\nSec-WebSocket-Key : a2V5\r\n\r\n"},
      {"a head longer than the cap", upgradeRequest("a2V5", longField), false},
      {"a head that never ends", "GET /chat HTTP/1.1\r\n" + longField, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServerHarness harness;
    RawClient client(harness.port());
    client.write(c.request);
    const std::string refused = client.readHead();
    EXPECT_TRUE(startsWith(refused, "HTTP/1.1 400 Bad Request\r\n")) << refused.substr(0, 80);
    // Content-Length 0 means the refusal has no body, so the next answer on the same connection
    // starts right after this head.
    EXPECT_EQ(answerHead(refused).headerFieldValue("Content-Length"), "0");
    // Guards against an upgrade answer trailing the refusal anywhere in what was read.
    EXPECT_EQ(refused.find("101"), std::string::npos);
    // When the refusal came mid-head, the rest of the long head is still in flight and would be
    // parsed as a new request, so the reuse check is skipped.
    if (!c.ends) continue;

    // The connection stays, and a good request on it is upgraded.
    client.write(upgradeRequest());
    // readUntil returns everything received so far, which still starts with the 400 answer, so the
    // test waits for "101" anywhere in it.
    const std::string accepted = client.readUntil([](const std::string& s) { return s.find("101") != std::string::npos; });
    EXPECT_NE(accepted.find("HTTP/1.1 101 "), std::string::npos);
    EXPECT_TRUE(harness.log().waitForLine("connected"));
  }
}

class UpgradedClient : public ::testing::Test {
 protected:
  // Stores the length of the 101 answer in skip_, so framesReceived can return only the frame
  // bytes that follow it.
  void upgrade(RawClient& client) {
    client.write(upgradeRequest());
    const auto head = client.readHead();
    ASSERT_TRUE(startsWith(head, "HTTP/1.1 101 ")) << head;
    ASSERT_TRUE(harness.log().waitForLine("connected"));
    skip_ = head.size();
  }
  // What the client received after the 101 answer, waiting until there are `size` bytes.
  std::string framesReceived(RawClient& client, size_t size, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // The size test counts skip_ plus the wanted bytes, because readUntil's string includes the
    // upgrade answer.
    return client.readUntil([&](const std::string& s) { return s.size() >= skip_ + size; }, limit).substr(skip_);
  }

  // A non-echoing harness, so any byte the client receives was written by the test itself.
  ServerHarness harness{false};
  size_t skip_ = 0;
};

TEST_F(UpgradedClient, MaskedFramesFromTheClientBecomeEventsAndNothingIsAnsweredByItself) {
  RawClient client(harness.port());
  upgrade(client);
  const platform::Bytes binary(300, 0x5A);
  // A non-ASCII character checks that multi-byte UTF-8 text passes through intact.
  client.write(clientFrame(FrameOpCode::textFrame, "héllo"));
  client.write(qor::WSFramer::frameBytes(true, FrameOpCode::binaryFrame, binary, false));
  // A non-final text frame opens a fragmented message, which the two continuation frames below
  // complete; the ping arrives between the fragments.
  client.write(clientFrame(FrameOpCode::textFrame, "alpha-", false));
  client.write(clientFrame(FrameOpCode::ping, "in between"));  // a control frame inside a message
  client.write(clientFrame(FrameOpCode::continueFrame, "beta-", false));
  client.write(clientFrame(FrameOpCode::continueFrame, "gamma"));
  client.write(clientFrame(FrameOpCode::pong, "unasked"));
  ASSERT_TRUE(harness.log().waitForLine("pong:unasked"));
  // The ping is logged before the text because the message is only delivered once its final
  // fragment, "gamma", arrives.
  EXPECT_EQ(harness.log().lines(),
            (Lines{"connected", "text:héllo", "binary:300", "ping:in between", "text:alpha-beta-gamma", "pong:unasked"}));
  // The connection leaves the pong to its holder (who sends none here).
  EXPECT_EQ(framesReceived(client, 1, std::chrono::milliseconds(300)), "");
}

TEST_F(UpgradedClient, AnUnmaskedClientFrameIsACodecError) {
  RawClient client(harness.port());
  upgrade(client);
  // A server-style frame carries no mask, which a server must reject from a client.
  client.write(enginetest::serverFrame(FrameOpCode::textFrame, "unmasked"));
  // Exactly two lines are expected, "connected" followed by the error, and no disconnect line.
  ASSERT_TRUE(harness.log().waitFor([](const Lines& l) { return l.size() == 2; }));
  EXPECT_TRUE(startsWith(harness.log().lines()[1], "own error:WSError(protocolError,1002,")) << harness.log().lines()[1];
}

TEST_F(UpgradedClient, WritesAreUnmaskedFinalFrames) {
  RawClient client(harness.port());
  upgrade(client);
  auto connection = harness.lastConnection();
  ASSERT_TRUE(connection);
  connection->write(platform::bytesFromString("hi"), FrameOpCode::textFrame);
  // Four bytes: a FIN text header, a length of 2 with the mask bit clear, then "hi". No masking
  // key follows.
  EXPECT_EQ(framesReceived(client, 4), std::string("\x81\x02hi", 4));
  const platform::Bytes large(70000, 7);
  connection->write(large, FrameOpCode::binaryFrame);
  // Counted from the end of the 101 answer, so the first 4 bytes are the "hi" frame and the
  // 70000-byte frame follows with a 10-byte header.
  const auto frame = framesReceived(client, 4 + 10 + large.size());
  // 0x82 is FIN plus binary; 0x7F, with the mask bit clear, selects an 8-byte length whose value
  // 0x11170 is 70000.
  const std::string header("\x82\x7F\x00\x00\x00\x00\x00\x01\x11\x70", 10);
  EXPECT_EQ(frame.substr(4, 10), header);
  // An exact size leaves no room for a 4-byte masking key, so the server's frame is unmasked.
  EXPECT_EQ(frame.size(), 4 + 10 + large.size());
}

TEST(ServerTableTest, AClientsCloseFrameEndsItsPlaceInTheTable) {
  ServerHarness harness;  // echoes the close
  RawClient client(harness.port());
  client.write(upgradeRequest());
  const auto head = client.readHead();
  ASSERT_TRUE(harness.log().waitForLine("connected"));
  // A close frame carrying code 4000 and the reason "bye", which the server logs as
  // "disconnected:4000:bye".
  client.write(qor::WSFramer::frameBytes(true, FrameOpCode::connectionClose, closePayload(4000, "bye"), false));
  ASSERT_TRUE(harness.log().waitForLine("disconnected:4000:bye"));
  EXPECT_TRUE(harness.waitForEmptyTable());
  // The holder's answer still went out before the socket closed.
  const auto received = client.readUntil([&](const std::string& s) { return s.size() >= head.size() + 7; });
  EXPECT_EQ(received.substr(head.size()), std::string("\x88\x05\x0F\xA0" "bye", 7));
}

TEST(ServerTableTest, FailedConnectionsLeaveTheTable) {
  struct Case {
    const char* name;
    std::string sent;
  };
  const Case cases[] = {
      {"dropped before the request", ""},
      {"dropped inside the request head", "GET /chat HTTP/1.1\r\nHost: h"},
      {"dropped after the upgrade, without a close frame", upgradeRequest()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServerHarness harness;
    {
      RawClient client(harness.port());
      client.write(c.sent);
      // Waiting for one table entry makes the drop happen only after the server has registered the
      // connection.
      ASSERT_TRUE(harness.waitForTableSize(1));
      // Only the full upgrade request contains a blank line, so only that case reads its 101
      // answer before dropping.
      if (c.sent.find("\r\n\r\n") != std::string::npos) client.readHead();
    }
    EXPECT_TRUE(harness.waitForEmptyTable());
    // None of these ends involved a close frame, so no disconnect event may be logged even though
    // every entry leaves the table.
    EXPECT_EQ(harness.log().count("disconnected"), 0u);
  }
}

// Accepting (server queue), closing (codec queues) and failing (transport queues) at once: the
// table is changed on the server's queue only, so it ends empty and a TSAN build sees no race.
TEST(ServerTableTest, ManyClientsAtOnceLeaveAnEmptyTable) {
  ServerHarness harness;
  constexpr int kClients = 16;
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    // Each thread owns its RawClient; clients that send no close frame drop the connection when
    // the lambda returns and the client is destroyed.
    threads.emplace_back([&, i] {
      RawClient client(harness.port());
      client.write(upgradeRequest());
      client.readHead();
      client.write(clientFrame(FrameOpCode::textFrame, "client " + std::to_string(i)));
      // Even-numbered clients close cleanly and odd ones just drop, so both ways of ending race
      // against each other and against new accepts.
      if (i % 2 == 0) {
        client.write(qor::WSFramer::frameBytes(true, FrameOpCode::connectionClose, closePayload(1000), false));
        // 0x88 is the first byte of a close frame, so this waits for the server's echoed close
        // before the client goes away.
        client.readUntil([](const std::string& s) { return s.find('\x88') != std::string::npos; });
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(harness.waitForEmptyTable());
  EXPECT_EQ(harness.log().count("connected"), static_cast<size_t>(kClients));
  EXPECT_EQ(harness.log().count("text:client "), static_cast<size_t>(kClients));
  // With 16 clients, the 8 even-numbered ones send code 1000 and log a disconnect; the 8 that drop
  // log none.
  EXPECT_EQ(harness.log().count("disconnected:1000:"), static_cast<size_t>(kClients / 2));
}

TEST(ServerStartTest, AListenerThePlatformRefusesIsAnError) {
  ServerHarness first;
  // The first harness keeps listening on this port, so a second listener on it fails.
  const uint16_t taken = first.port();
  struct Case {
    std::string address;
    uint16_t port;
  };
  // The second case fails on the address itself; port 0 only appears in the expected message.
  const Case cases[] = {{"127.0.0.1", taken}, {"not an address at all", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto server = qor::WebSocketServer::create();
    auto error = server->start(c.address, c.port);
    const auto* ws = qor::errorAs<qor::WSError>(error);
    ASSERT_TRUE(ws);
    EXPECT_EQ(ws->type(), qor::ErrorType::serverError);
    EXPECT_EQ(ws->code(), 0);
    // The message joins the address and port as given, for example "unable to start the listener
    // at: not an address at all:0".
    EXPECT_EQ(ws->message(), "unable to start the listener at: " + c.address + ":" + std::to_string(c.port));
    // A failed start leaves the server reporting port 0.
    EXPECT_EQ(server->port(), 0);
  }
}

}  // namespace
}  // namespace servertest
