/*
 * Checks the fake transport that the engine's tests drive: a StateRecorder registered as delegate
 * logs each state's variant index, whether every callback ran on the transport's queue, and the
 * bytes of every Receive. The test connects, delivers a Connected state and two reads, completes
 * one write and holds a second, then releases it and disconnects, waiting for the queue to drain
 * before each set of checks.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "WebSocketTestUtil.h"
#include "qor/platform/URL.h"
#include "tests/support/FakeTransport.h"

namespace {

// Runs on the transport's queue while the test thread reads it, so every field is accessed under
// mutex_.
class StateRecorder : public qor::TransportEventClient {
 public:
  explicit StateRecorder(std::shared_ptr<platform::SerialQueue> queue) : queue_(std::move(queue)) {}
  void connectionChanged(const qor::ConnectionState& state) override {
    std::lock_guard lock(mutex_);
    // Once any callback runs off the queue, this stays false.
    onQueue = onQueue && queue_->isCurrent();
    indexes.push_back(state.value.index());
    // Received payloads are concatenated, so two separate deliveries compare as one stream.
    if (auto* r = state.as<qor::ConnectionState::Receive>()) received.insert(received.end(), r->data.begin(), r->data.end());
  }
  std::mutex mutex_;
  std::shared_ptr<platform::SerialQueue> queue_;
  bool onQueue = true;
  std::vector<size_t> indexes;
  platform::Bytes received;
};

// The fake behaves as the engine's tests will rely on: events in order on its queue, writes
// recorded and completed, disconnect reported.
TEST(FakeTransport, PlaysTheConnectionsSide) {
  auto transport = qortest::FakeTransport::create();
  auto client = std::make_shared<StateRecorder>(transport->queue());
  transport->registerDelegate(client);
  transport->connect(platform::URL::parse("wss://example.com/ws").value(), 60, nullptr);
  EXPECT_TRUE(transport->usingTLS());
  ASSERT_EQ(transport->connectCalls().size(), 1u);
  EXPECT_EQ(transport->connectCalls()[0].url, "wss://example.com/ws");

  transport->deliver(qor::ConnectionState::Connected{});
  transport->deliverBytes(wstest::hex("0102"));
  transport->deliverBytes(wstest::hex("03"));
  int completions = 0;
  // seen starts as a non-null error, so finding nullptr later proves the completion ran and
  // reported no error.
  qor::ErrorPtr seen = qor::makeError<qor::WSError>(qor::ErrorType::serverError, "x", 1);
  transport->write(wstest::hex("aa"), [&](qor::ErrorPtr e) { ++completions; seen = e; });
  transport->setHoldWrites(true);
  transport->write(wstest::hex("bb"), [&](qor::ErrorPtr) { ++completions; });
  transport->waitIdle();
  // Only the first write has completed, because the second was written while writes were held.
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(seen, nullptr);
  transport->completeHeldWrites();
  transport->disconnect();
  transport->waitIdle();

  EXPECT_EQ(completions, 2);
  EXPECT_EQ(transport->writes(), (std::vector<platform::Bytes>{wstest::hex("aa"), wstest::hex("bb")}));
  EXPECT_EQ(transport->disconnectCount(), 1);
  std::lock_guard lock(client->mutex_);
  EXPECT_TRUE(client->onQueue);
  // Connected, the two Receive deliveries, then the state that disconnect reports.
  EXPECT_EQ(client->indexes, (std::vector<size_t>{0, 6, 6, 2}));
  EXPECT_EQ(client->received, wstest::hex("010203"));
}

}  // namespace
