// The channel over an adapter whose engine runs on a fake transport, in virtual time: how prepares
// and answers end, one exchange at a time, and that none waits forever.
#include <gtest/gtest.h>

#include <optional>

#include "qor/common/channel/QORCrossVersionWebSocketChannel.h"
#include "qor/platform/SystemLog.h"
#include "qor/platform/http/URLError.h"
#include "tests/channel/ChannelFixture.h"

namespace channeltest {
namespace {

using enginetest::closePayload;
using enginetest::FakeTransportAdapter;
using enginetest::runMainUntil;
using enginetest::serverFrame;
using qor::FrameOpCode;

// Each test starts with a fake adapter and a channel over it at a URL that parses; the case loops
// call make again, so every case gets a connection of its own.
class ChannelTest : public ChannelFixture {
 public:  // the case tables act on the fixture
  void SetUp() override {
    ChannelFixture::SetUp();
    make("wss://example.com/ws");
  }
  // The channel and adapter are dropped before the base tear-down, so anything they leave queued
  // is settled or cleared while virtual time still runs.
  void TearDown() override {
    channel.reset();
    adapter.reset();
    ChannelFixture::TearDown();
  }
  qor::QORWebSocketChannel& channelUnderTest() override { return *channel; }

  // Replacing both pointers drops the previous adapter and channel, so a case never sees frames or
  // connects from the one before.
  void make(const std::string& url) {
    adapter = FakeTransportAdapter::create(url);
    channel = qor::QORCrossVersionWebSocketChannel::create(adapter);
  }
  // The fake server takes the connection and accepts the upgrade; until then a pending prepare has
  // no answer.
  void accept() { adapter->server.connectAndAccept(); }
  void deliver(const platform::Bytes& bytes) { adapter->transport->deliverBytes(bytes); }
  // Leaves an open connection for the tests that send: the test fails unless the prepare's block
  // was called once, with YES, after the accept.
  void open() {
    auto p = prepare();
    accept();
    ASSERT_TRUE(runMainUntil([&] { return p->calls == 1; }));
    ASSERT_TRUE(p->ready);
  }

  std::shared_ptr<FakeTransportAdapter> adapter;
  std::shared_ptr<qor::QORCrossVersionWebSocketChannel> channel;
};

// Nothing connects until the first prepare; a later prepare without reconnection is answered
// during the call itself, and one with reconnection closes the old connection and waits for the
// new accept.
TEST_F(ChannelTest, ConnectsLazilyOnceAndReconnectsWhenAsked) {
  EXPECT_TRUE(adapter->transport->connectCalls().empty());
  open();
  auto again = prepare();
  EXPECT_EQ(again->calls, 1);  // at once, without asking the adapter
  EXPECT_TRUE(again->ready);
  EXPECT_EQ(adapter->transport->connectCalls().size(), 1u);

  auto renewed = prepare(true);
  ASSERT_TRUE(runMainUntil([&] { return adapter->transport->connectCalls().size() == 2; }));
  // The old connection is closed with the normal code 1000 before the second connect.
  EXPECT_EQ(adapter->server.clientFrameLines(), std::vector<std::string>{"close:1000"});
  EXPECT_EQ(renewed->calls, 0);
  accept();
  ASSERT_TRUE(runMainUntil([&] { return renewed->calls == 1; }));
  EXPECT_TRUE(renewed->ready);
}

// Each act ends the attempt in its own way; the prepare must hear NO exactly once, after the given
// seconds of virtual time.
TEST_F(ChannelTest, APendingPrepareHearsNoOnEveryWayTheConnectionFails) {
  struct Case {
    const char* name;
    std::function<void(ChannelTest&)> act;
    double seconds;  // after the prepare
  };
  const Case cases[] = {
      {"refused upgrade (an error of code 0), on a transport that reports no cancellation",
       [](ChannelTest& t) {
         // With no cancellation reported on disconnect, the refused upgrade alone has to end the
         // prepare.
         t.adapter->transport->setReportsCancelOnDisconnect(false);
         t.adapter->transport->deliver(qor::ConnectionState::Connected{});
         // Waits for the client's upgrade request to be written, so that the 403 arrives as its
         // answer.
         t.adapter->server.waitForWrites(1);
         t.deliver(platform::bytesFromString("HTTP/1.1 403 Forbidden\r\n\r\n"));
       },
       0},
      {"transport failure without an error",
       [](ChannelTest& t) { t.adapter->transport->deliver(qor::ConnectionState::Failed{nullptr}); }, 0},
      {"cancelled", [](ChannelTest& t) { t.adapter->transport->deliver(qor::ConnectionState::Cancelled{}); }, 0},
      {"no answer at all", [](ChannelTest&) {}, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make("wss://example.com/ws");
    const auto start = platform::Clock::now();
    auto p = prepare();
    c.act(*this);
    // The 120-second bound lies past the 60-second timeout of the silent case; linger then catches
    // a second call if one comes.
    ASSERT_TRUE(runMainUntil([&] { return p->calls > 0; }, 120));
    linger();
    EXPECT_EQ(p->calls, 1);
    EXPECT_FALSE(p->ready);
    // Virtual time makes the delay exact: 0 for each failure, 60 for the server that never
    // answers.
    EXPECT_EQ(platform::toSeconds(p->at - start), c.seconds);
  }
}

TEST_F(ChannelTest, TheServersCloseIsLogged) {
  platform::LogCapture log;
  open();
  deliver(serverFrame(FrameOpCode::connectionClose, closePayload(1001, "going")));
  ASSERT_TRUE(runMainUntil([&] { return !log.messages().empty(); }));
  // The code and reason of the close frame are logged in one message, split by a line break.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"close code: 1001, \nreason: going"});
}

// A URL that does not parse is answered NO during the prepare call, and no connect is tried.
TEST_F(ChannelTest, AURLThatDoesNotParseIsNoAtOnce) {
  make("not a url");
  auto p = prepare();
  EXPECT_EQ(p->calls, 1);
  EXPECT_FALSE(p->ready);
  EXPECT_TRUE(adapter->transport->connectCalls().empty());
}

// Only a status message equal to "ok" in any letter case passes; "ok " fails with the message as
// the error's domain, and an answer with no message, or no JSON, fails with an empty domain. The
// status is the upgrade's 101 in every case.
TEST_F(ChannelTest, AnAnswerPassesOnlyWhenItsStatusMessageIsOk) {
  struct Case {
    std::string text;
    std::optional<std::string> errorDomain;  // nullopt: no error
  };
  const Case cases[] = {
      {R"({"status":{"code":0,"message":"ok"},"data":1})", std::nullopt},
      {R"({"status":{"message":"OK"}})", std::nullopt},
      {R"({"status":{"message":"oK"}})", std::nullopt},
      {R"({"status":{"message":"ok "}})", "ok "},
      {R"({"status":{"message":"refused"}})", "refused"},
      {R"({"status":{"code":0}})", ""},
      {R"({"status":"ok"})", ""},
      {"not json at all", ""},
  };
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto a = send("request");
    deliver(serverFrame(FrameOpCode::textFrame, c.text));
    ASSERT_TRUE(runMainUntil([&] { return a->calls == 1; }));
    EXPECT_EQ(a->text, c.text);
    EXPECT_EQ(a->status, 101);
    EXPECT_EQ(a->error.has_value(), c.errorDomain.has_value());
    if (a->error && c.errorDomain) {
      EXPECT_EQ(a->error->domain, *c.errorDomain);
      EXPECT_EQ(a->error->code, 0);
    }
  }
  // All cases ran on the one connection, one client frame each.
  EXPECT_EQ(adapter->server.clientFrameLines().size(), std::size(cases));
}

// Each act cuts off the answer in its own way; the error's domain, code and the virtual seconds
// until the answer are checked per case.
TEST_F(ChannelTest, AWaitingAnswerFailsOnEveryWayTheConnectionFails) {
  struct Case {
    const char* name;
    std::function<void(ChannelTest&)> act;
    std::string domain;
    int64_t code;
    double seconds;
  };
  const Case cases[] = {
      {"the server closes",
       [](ChannelTest& t) { t.deliver(serverFrame(FrameOpCode::connectionClose, closePayload(1000))); },
       platform::kURLErrorDomain, platform::kURLErrorNetworkConnectionLost, 0},
      {"a protocol error",
       [](ChannelTest& t) { t.deliver(platform::Bytes{0x83, 0x00}); },  // reserved opcode
       "QORCommon.WSError", 1, 0},
      {"transport failure without an error",
       [](ChannelTest& t) { t.adapter->transport->deliver(qor::ConnectionState::Failed{nullptr}); },
       platform::kURLErrorDomain, platform::kURLErrorNetworkConnectionLost, 0},
      {"cancelled", [](ChannelTest& t) { t.adapter->transport->deliver(qor::ConnectionState::Cancelled{}); },
       platform::kURLErrorDomain, platform::kURLErrorNetworkConnectionLost, 0},
      {"no answer at all", [](ChannelTest&) {}, platform::kURLErrorDomain, platform::kURLErrorTimedOut, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make("wss://example.com/ws");
    open();
    const auto start = platform::Clock::now();
    auto a = send("request");
    c.act(*this);
    ASSERT_TRUE(runMainUntil([&] { return a->calls > 0; }, 120));
    linger();
    EXPECT_EQ(a->calls, 1);
    ASSERT_TRUE(a->error);
    EXPECT_EQ(a->error->domain, c.domain);
    EXPECT_EQ(a->error->code, c.code);
    // On failure the status carries the error code itself, where a passing answer carries 101.
    EXPECT_EQ(a->status, c.code);
    EXPECT_EQ(platform::toSeconds(a->at - start), c.seconds);
  }
}

// Two prepares before the accept share one connect and are answered in the order asked; two sends
// then go out one at a time.
TEST_F(ChannelTest, ExchangesRunOneAtATimeInOrder) {
  auto p1 = prepare();
  auto p2 = prepare();
  accept();
  ASSERT_TRUE(runMainUntil([&] { return p2->calls == 1; }));
  EXPECT_EQ(p1->calls, 1);
  EXPECT_TRUE(p1->ready && p2->ready);
  EXPECT_LE(p1->at, p2->at);
  EXPECT_EQ(adapter->transport->connectCalls().size(), 1u);

  auto a1 = send("first");
  auto a2 = send("second");
  // A settle, not a wait, because nothing further should be written until the first answer
  // arrives.
  enginetest::settle();
  // The second request waits until the first one's answer is in.
  EXPECT_EQ(adapter->server.clientFrameLines(), std::vector<std::string>{"text:first"});
  deliver(serverFrame(FrameOpCode::textFrame, R"({"status":{"message":"ok"},"n":1})"));
  ASSERT_TRUE(runMainUntil([&] { return adapter->server.clientFrameLines().size() == 2; }));
  EXPECT_EQ(adapter->server.clientFrameLines()[1], "text:second");
  deliver(serverFrame(FrameOpCode::textFrame, R"({"status":{"message":"ok"},"n":2})"));
  ASSERT_TRUE(runMainUntil([&] { return a2->calls == 1; }));
  EXPECT_EQ(a1->calls, 1);
  EXPECT_NE(a1->text.find("\"n\":1"), std::string::npos);
  EXPECT_NE(a2->text.find("\"n\":2"), std::string::npos);
}

// As the networking road does, each request is sent from its own prepare's block: a request that
// asked for a fresh connection is that connection's first message, even when the request before it
// was still getting ready when it asked.
TEST_F(ChannelTest, ARequestGoesOutOnTheConnectionItsOwnPrepareMadeReady) {
  // Each request asks for a fresh connection and sends from inside its own prepare's block, so the
  // send belongs to the connection that block saw ready.
  std::vector<std::shared_ptr<Answered>> answers;
  auto request = [&](const std::string& text) {
    channel->prepareWithReconnection(true, [this, text, &answers](bool ready) {
      EXPECT_TRUE(ready) << text;
      answers.push_back(send(text));
    });
  };
  request("older");
  request("newer");
  accept();
  ASSERT_TRUE(runMainUntil([&] { return adapter->server.clientFrameLines().size() == 1; }));
  EXPECT_EQ(adapter->server.clientFrameLines(), std::vector<std::string>{"text:older"});
  deliver(serverFrame(FrameOpCode::textFrame, R"({"status":{"message":"ok"},"n":1})"));
  // The newer request asked for reconnection, so once the older one's answer is in, a second
  // connect follows.
  ASSERT_TRUE(runMainUntil([&] { return adapter->transport->connectCalls().size() == 2; }));
  accept();
  // The fresh connection's frames.
  ASSERT_TRUE(runMainUntil([&] { return !adapter->server.clientFrameLines().empty(); }));
  EXPECT_EQ(adapter->server.clientFrameLines(), std::vector<std::string>{"text:newer"});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0]->calls, 1);
  // The older request's answer arrived without an error before its connection was replaced.
  EXPECT_EQ(answers[0]->error, std::nullopt);
}

// After the answer, a second text finds nobody waiting and is dropped; the prepare after it is
// answered at once on the still-open connection, and the server's close then calls neither block
// again.
TEST_F(ChannelTest, TextsNobodyWaitsForAreDroppedAndLaterEndsCallNothing) {
  open();
  auto a = send("request");
  deliver(serverFrame(FrameOpCode::textFrame, R"({"status":{"message":"ok"}})"));
  deliver(serverFrame(FrameOpCode::textFrame, "a second text"));
  ASSERT_TRUE(runMainUntil([&] { return a->calls == 1; }));
  auto p = prepare();  // answered at once
  deliver(serverFrame(FrameOpCode::connectionClose, closePayload(1000)));
  ASSERT_TRUE(runMainUntil([&] { return adapter->transport->disconnectCount() == 1; }));
  linger();
  EXPECT_EQ(a->calls, 1);
  EXPECT_EQ(a->text, R"({"status":{"message":"ok"}})");
  EXPECT_EQ(p->calls, 1);
}

// With no connection prepared, the send fails with connection lost during the call, and nothing is
// written to the transport.
TEST_F(ChannelTest, ASendWithoutAConnectionFailsAtOnce) {
  auto a = send("request");
  EXPECT_EQ(a->calls, 1);
  ASSERT_TRUE(a->error);
  EXPECT_EQ(a->error->code, platform::kURLErrorNetworkConnectionLost);
  EXPECT_TRUE(adapter->transport->writes().empty());
}

// A late answer must not be taken for the next request's: after a timed-out answer the
// connection is closed and the next prepare opens a new one.
TEST_F(ChannelTest, AfterAnAnswerTimedOutTheNextPrepareStartsAfresh) {
  // The send gets no answer, so it times out; the channel then closes with 1000, and the next
  // prepare has to connect and be accepted again before it hears YES.
  open();
  auto a = send("slow");
  ASSERT_TRUE(runMainUntil([&] { return a->calls == 1; }, 120));
  ASSERT_TRUE(runMainUntil([&] { return adapter->transport->disconnectCount() == 1; }));
  EXPECT_EQ(adapter->server.clientFrameLines(), (std::vector<std::string>{"text:slow", "close:1000"}));
  auto p = prepare();
  ASSERT_TRUE(runMainUntil([&] { return adapter->transport->connectCalls().size() == 2; }));
  accept();
  ASSERT_TRUE(runMainUntil([&] { return p->calls == 1; }));
  EXPECT_TRUE(p->ready);
}

}  // namespace
}  // namespace channeltest
