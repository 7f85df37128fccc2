// Our WebSocket server (echoing) against clients: the independent ones (python3-websockets, the npm
// package ws), then our own front class on each of its two engines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "qor/common/websocket/client/WebSocket.h"
#include "tests/engine/support/PeerServer.h"
#include "tests/server/support/ServerHarness.h"
#include "tests/support/TestSupport.h"

namespace servertest {
namespace {

using enginetest::EventLog;
using Lines = std::vector<std::string>;

// Selects which independent client program the parameterised test runs: the Python script or the
// Node script, each taking the server URL as its only argument.
enum class Client { python, node };

class IndependentClients : public ::testing::TestWithParam<Client> {};

TEST_P(IndependentClients, UpgradeEchoFragmentsPingAndClose) {
  // The Node case is skipped rather than failed when the ws package is missing; the Python case
  // has no such check.
  if (GetParam() == Client::node && !enginetest::PeerServer::nodePeerInstalled()) {
    GTEST_SKIP() << "the npm package ws is not installed (./run installs it in tools/wspeers)";
  }
  ServerHarness harness;
  // Both clients connect to the same "/chat" path and print one JSON object on standard output
  // describing what they saw, which the assertions below read field by field.
  const auto result =
      GetParam() == Client::python
          ? qortest::runProcess({qortest::kPython, qortest::sourcePath("tools/wspeers/ws_client.py"), harness.url("/chat")})
          : qortest::runProcess({"/usr/bin/env", "node", qortest::sourcePath("tools/wspeers/ws_client.js"), harness.url("/chat")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Parsing with no callback and exceptions off turns unparsable output into a discarded value.
  // is_object then rejects it, and the raw output and stderr are printed instead of the test
  // throwing.
  const auto seen = nlohmann::json::parse(result.out, nullptr, false);
  ASSERT_TRUE(seen.is_object()) << result.out << result.err;
  EXPECT_FALSE(seen.contains("error")) << seen.dump();
  EXPECT_EQ(seen.value("text", ""), "hello");
  EXPECT_EQ(seen.value("binaryEcho", false), true);
  EXPECT_EQ(seen.value("fragmented", ""), "alpha-beta-gamma");
  EXPECT_EQ(seen.value("pong", false), true);
  EXPECT_EQ(seen.value("closeCode", 0), 1000);
  EXPECT_EQ(seen.value("closeReason", ""), "done");

  // The server logs the three fragments as one reassembled text event, and the 70000-byte binary
  // message as a single event, in the order the client sent them.
  EXPECT_EQ(harness.log().lines(), (Lines{"connected", "text:hello", "binary:70000", "text:alpha-beta-gamma",
                                          "ping:are you there", "disconnected:1000:done"}));
  EXPECT_TRUE(harness.waitForEmptyTable());
}

INSTANTIATE_TEST_SUITE_P(Clients, IndependentClients, ::testing::Values(Client::python, Client::node),
                         [](const ::testing::TestParamInfo<Client>& testInfo) {
                           return testInfo.param == Client::python ? "python" : "node";
                         });

// Our front class on our engine (true) and on the URL-session engine (false).
class OurClient : public ::testing::TestWithParam<bool> {
 protected:
  // Returns only after both the client's recorder and the server's log show "connected", so each
  // test starts on an upgraded connection. GetParam picks the engine passed to makeSocket.
  enginetest::RecordedSocket open(ServerHarness& harness) {
    auto made = enginetest::makeSocket(harness.url("/ours"), {}, nullptr, GetParam());
    made.socket->connect();
    EXPECT_TRUE(made.recorder->log.waitForLine("connected"));
    EXPECT_TRUE(harness.log().waitForLine("connected"));
    return made;
  }
};

TEST_P(OurClient, EchoesAndCloses) {
  ServerHarness harness;
  auto client = open(harness);
  // 100000 bytes is more than 65535, so this binary message cannot use the 16-bit length form.
  const platform::Bytes binary(100000, 0xA5);
  bool written = false;
  // The completion flag is checked only after the later binary echo has arrived, so the text write
  // is expected to have completed by then.
  client.socket->writeString("ours", [&] { written = true; });
  client.socket->writeData(binary);
  ASSERT_TRUE(client.recorder->log.waitForLine("binary:100000"));
  EXPECT_TRUE(written);
  client.socket->disconnect();
  // A plain disconnect reaches the server as code 1000 with an empty reason, hence nothing after
  // the last colon.
  ASSERT_TRUE(harness.log().waitForLine("disconnected:1000:"));
  EXPECT_TRUE(harness.waitForEmptyTable());
  EXPECT_EQ(harness.log().lines(), (Lines{"connected", "text:ours", "binary:100000", "disconnected:1000:"}));
  const auto lines = client.recorder->log.lines();
  // Only the first three client lines are compared; whatever the client logs after its own
  // disconnect is not checked.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), (Lines{"connected", "text:ours", "binary:100000"}));
}

// A forced stop ends the connection without a close frame: the server sees its transport end, never
// a close frame (1006 only names such an end; it is never sent).
TEST_P(OurClient, AForcedStopSendsNoCloseFrame) {
  ServerHarness harness;
  auto client = open(harness);
  // Neither a disconnect nor an error is logged on the server, yet the connection must still leave
  // the table.
  client.socket->forceDisconnect();
  EXPECT_TRUE(harness.waitForEmptyTable());
  EXPECT_EQ(harness.log().count("disconnected"), 0u);
  EXPECT_EQ(harness.log().count("own error"), 0u);
}

// Bool yields true first, which is named ourEngine; false is named urlSessionEngine.
INSTANTIATE_TEST_SUITE_P(Engines, OurClient, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& testInfo) {
  return testInfo.param ? "ourEngine" : "urlSessionEngine";
});

}  // namespace
}  // namespace servertest
