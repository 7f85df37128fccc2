// Client actions that ask for WebSocket, end to end against the reference server: answers over
// WebSocket, and every way the WebSocket road fails sending the identical request over HTTPS and
// switching WebSocket off for the process; over either channel.
#include <gtest/gtest.h>

#include "qor/common/channel/QORCrossVersionWebSocketChannel.h"
#include "qor/common/channel/QORNativeWebSocketChannel.h"
#include "qor/common/transport/QORNetworkingUtils.h"
#include "qor/common/transport/QORWebSocketChannelRoad.h"
#include "qor/common/transport/internal/WebSocketFailureFlag.h"
#include "qor/platform/security/TrustStore.h"
#include "tests/actions/ActionsTestSupport.h"
#include "tests/engine/support/PeerServer.h"

namespace qortest {
namespace {

using platform::Json;

// A test action that always asks for the WebSocket road; whether it also asks to reconnect is
// fixed once, by create.
class WebSocketAction : public TestAction {
 public:
  // Built straight into a shared_ptr and then given the reconnect choice, so every action in a
  // controller's list is shared-owned.
  static std::shared_ptr<WebSocketAction> create(bool reconnect) {
    auto action = std::shared_ptr<WebSocketAction>(new WebSocketAction());
    action->reconnect = reconnect;
    return action;
  }
  bool shouldUseWebSocket() const override { return true; }
  bool shouldReconnectWebsocket() const override { return reconnect; }
  bool reconnect = false;
};

// Runs WebSocket actions; the first one asks to reconnect, as a wake-up does.
class WebSocketController : public TestController {
 public:
  static std::shared_ptr<WebSocketController> create() {
    return std::shared_ptr<WebSocketController>(new WebSocketController());
  }
  // Makes actionCount actions, and only the one at index 0 asks to reconnect; for example, 3 gives
  // true, false, false. The controller is its own delegate and data source for each action, which
  // takes shared_from_this, so it must be owned by a shared_ptr, as create ensures.
  Actions createActions() override {
    Actions list;
    auto self = std::dynamic_pointer_cast<WebSocketController>(shared_from_this());
    for (int i = 0; i < actionCount; ++i) {
      auto action = WebSocketAction::create(i == 0);
      action->setDelegate(self);
      action->setDataSource(self);
      list.push_back(action);
    }
    return list;
  }
};

// A record without a transport member reads as "", so it counts as not WebSocket, that is, as
// HTTPS.
bool overWebSocket(const Json& record) { return record.value("transport", "") == "websocket"; }

class RoadTest : public ActionsTest {
 protected:
  // The reference server's CA is trusted for this test. The process-wide failure flag is cleared
  // so that a failure from an earlier test cannot force HTTPS. The host and headers are stored for
  // the process's own channel to pick up.
  void SetUp() override {
    ActionsTest::SetUp();
    platform::TrustStore::addTestAnchorsFromFile(server_->caPath());
    qor::internal::websocketFailureFlag() = false;
    qor::QORCommonData::setWebSocketHost(server_->webSocketURL());
    qor::QORCommonData::setHttpHeaders(Json{{"X-Tenant", "t1"}});
  }
  // Removing the road and clearing the flag keeps a case's channel and failure from reaching later
  // tests.
  void TearDown() override {
    qor::QORNetworkingUtils::setWebSocketRoad(nullptr);
    qor::internal::websocketFailureFlag() = false;
    ActionsTest::TearDown();
  }

  // A channel of its own for this case (the process's channel is made once, for one URL).
  void installChannel(const std::string& url, double timeout = 60, bool native = false) {
    // The request's URL and timeout drive the connection, so a 1 s timeout makes a silent server
    // fail quickly. GetParam picks the native channel or the engine-backed cross-version one.
    auto request = qor::QORCrossVersionWebSocketChannel::makeUrlRequest();
    request.setURL(platform::URL::parse(url));
    request.setTimeoutInterval(timeout);
    if (native) {
      channel_ = qor::QORNativeWebSocketChannel::create(request);
    } else {
      channel_ = qor::QORCrossVersionWebSocketChannel::create(qor::QOREngineWebSocket::create(request));
    }
    // Each call replaces the road from any earlier loop iteration, so every case starts on a fresh
    // channel.
    qor::QORNetworkingUtils::setWebSocketRoad(std::make_shared<qor::QORWebSocketChannelRoad>(channel_));
  }
  // Waits for the controller's single status with a limit of 30 and returns -1 when none arrived,
  // so callers' EXPECT_EQ(…, 1) fails instead of reading an empty list.
  qor::QORStatus run(int actions) {
    auto controller = WebSocketController::create();
    controller->actionCount = actions;
    auto delegate = std::make_shared<RecordingDelegate>();
    controller->setDelegate(delegate);
    controller->start();
    waitForStatuses(*delegate, 1, 30);
    EXPECT_EQ(delegate->statuses.size(), 1u);
    return delegate->statuses.empty() ? -1 : delegate->statuses.front();
  }

  // The channel last installed, replaced on each installChannel.
  std::shared_ptr<qor::QORWebSocketChannel> channel_;
};

// The same road over each channel: the stack's adapter, and the URL session's WebSocket task.
class ChannelRoadTest : public RoadTest, public ::testing::WithParamInterface<bool> {
 protected:
  // A parameter of true selects the native channel.
  void installChannel(const std::string& url, double timeout = 60) { RoadTest::installChannel(url, timeout, GetParam()); }
};

// Two runs of 3 and 2 actions give 5 records: records 0–2 come from the first run and 3–4 from the
// second.
TEST_F(RoadTest, AnActionListRunsEndToEndOverWebSocket) {
  // No road installed: the process's channel, made now for the stored URL and headers.
  EXPECT_EQ(run(3), 1);
  EXPECT_EQ(run(2), 1);
  auto records = server_->requests();
  ASSERT_EQ(records.size(), 5u);
  for (const auto& record : records) {
    EXPECT_TRUE(overWebSocket(record)) << record.dump();
    EXPECT_TRUE(record.value("accepted", false)) << record.dump();
    EXPECT_EQ(record["header"]["type"], kCoreTestActionType);
    bool tenant = false;
    // headers is a list of name-value pairs, so the tenant header can be anywhere in it.
    for (const auto& field : record["headers"]) tenant = tenant || (field[0] == "X-Tenant" && field[1] == "t1");
    EXPECT_TRUE(tenant) << record["headers"].dump();
  }
  // The first action of each run reconnects; the others reuse its connection.
  EXPECT_EQ(records[0]["connection"], records[2]["connection"]);
  EXPECT_EQ(records[3]["connection"], records[4]["connection"]);
  // The second run's first action reconnects, so the two runs must use different connections.
  EXPECT_NE(records[0]["connection"], records[3]["connection"]);
  EXPECT_FALSE(qor::QORNetworkingUtils::hasWebsocketError());
}

// An empty script entry and an explicit status of code 0 with message OK both count as success and
// stay on WebSocket.
TEST_P(ChannelRoadTest, AnswersWhoseStatusIsOkStayOnWebSocket) {
  const Json cases[] = {Json::object(), {{"answerSet", {{"status", {{"code", 0}, {"message", "OK"}}}}}}};
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.dump());
    server_->reset();
    installChannel(server_->webSocketURL());
    server_->script(Json::array({entry}));
    EXPECT_EQ(run(1), 1);
    auto records = server_->requests();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(overWebSocket(records[0]));
    EXPECT_FALSE(qor::QORNetworkingUtils::hasWebsocketError());
  }
}

TEST_P(ChannelRoadTest, AFailedExchangeSendsTheIdenticalRequestOverHttpsAndWebSocketStaysOff) {
  struct Case {
    const char* name;
    Json entry;
    double timeout;
  };
  // The status message check is exact, so "ok " with a trailing blank fails. The timeout case sets
  // a 1 s limit against a 3 s server delay.
  const Case cases[] = {
      {"status message other than ok", {{"answerSet", {{"status", {{"code", 0}, {"message", "ok "}}}}}}, 60},
      {"an answer that is not JSON", {{"raw", "not json"}}, 60},
      {"the server closes", {{"wsClose", Json::array({1011, "internal error"})}}, 60},
      {"the connection drops", {{"drop", true}}, 60},
      {"no answer within the timeout", {{"delay", 3}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->reset();
    // The flag is cleared each time; otherwise an earlier case's failure would send the first
    // request straight to HTTPS and give one record instead of two.
    qor::internal::websocketFailureFlag() = false;
    installChannel(server_->webSocketURL(), c.timeout);
    server_->script(Json::array({c.entry}));
    EXPECT_EQ(run(1), 1);
    auto records = server_->requests();
    ASSERT_EQ(records.size(), 2u) << records.dump();
    EXPECT_TRUE(overWebSocket(records[0]));
    EXPECT_FALSE(overWebSocket(records[1]));
    // The HTTPS retry must carry the same installation id, header and body as the failed WebSocket
    // request.
    for (const char* member : {"installationId", "header", "body"}) EXPECT_EQ(records[0][member], records[1][member]);
    EXPECT_TRUE(qor::QORNetworkingUtils::hasWebsocketError());

    // Later requests go over HTTPS at once, though the channel could connect.
    EXPECT_EQ(run(1), 1);
    // The third record comes from the second run.
    records = server_->requests();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_FALSE(overWebSocket(records[2]));
  }
}

// None of these WebSocket targets reaches the reference server, so its only record is the HTTPS
// fallback. The cases cover a silent peer, refused or malformed handshakes, broken frames after
// the request, an unused loopback port and a URL that cannot be parsed.
TEST_P(ChannelRoadTest, HostileOrAbsentWebSocketServersFallBackToHttps) {
  enginetest::PeerServer hostile(enginetest::PeerServer::Kind::hostile);
  ASSERT_TRUE(hostile.running());
  struct Case {
    std::string url;
    double timeout;
  };
  const Case cases[] = {
      {hostile.url("/silent"), 1},
      {hostile.url("/refused-403"), 60},
      {hostile.url("/wrong-accept"), 60},
      {hostile.url("/masked-frame?after=request"), 60},
      {hostile.url("/drop-mid-frame?after=request"), 60},
      {"ws://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/ws", 60},
      {"not a url", 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    server_->reset();
    qor::internal::websocketFailureFlag() = false;
    installChannel(c.url, c.timeout);
    EXPECT_EQ(run(1), 1);
    auto records = server_->requests();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(overWebSocket(records[0]));
    EXPECT_TRUE(qor::QORNetworkingUtils::hasWebsocketError());
  }
}

// Test names end in native or crossVersion instead of the parameter's index.
INSTANTIATE_TEST_SUITE_P(Channels, ChannelRoadTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& testInfo) { return testInfo.param ? "native" : "crossVersion"; });

}  // namespace
}  // namespace qortest
