// Wake-ups answered by a lagging replica of the server, with a storage key the device held before:
// after runs that the server saw through nothing opens (64 once, nothing more sent, the store as it
// was); after a run that ended before its commit the earlier pair opens, and the pair under the
// server's real key stays. In every case the next wake-up with the true key authorizes.
#include <gtest/gtest.h>

#include "tests/authorization/AuthorizationTestSupport.h"

namespace qortest {
namespace {

using platform::Json;

TEST_F(AuthorizationTest, AStaleKeyAfterFinishedRunsOpensNothingAndTheTrueKeyStillAuthorizes) {
  const struct {
    const char* name;
    int finishedRuns;
    std::vector<int> backs;  // the stale wake-ups in a row, each with the key held that many keys ago
  } cases[] = {
      {"after one run, the key before", 1, {1}},
      {"after two runs, the key before", 2, {1}},
      {"after two runs, the key before that", 2, {2}},
      {"after two runs, two stale keys in a row", 2, {2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    enroll(false, Json::object(), "handshake");
    for (int run = 0; run < c.finishedRuns; ++run) ASSERT_EQ(authorize(), 1) << ::testing::PrintToString(refusals());
    const auto seenThrough = storedKeyStore();
    ASSERT_TRUE(seenThrough.earlier.empty());
    for (int back : c.backs) {
      SCOPED_TRACE(back);
      staleWakeUp(back);
      const size_t sent = server_->requests().size();
      const size_t heard = presenter_->statuses.size();
      EXPECT_EQ(authorize(), 64);
      settle();
      EXPECT_EQ(presenter_->statuses.size(), heard + 1) << "64 once";
      EXPECT_EQ(server_->requests().size(), sent + 1) << "nothing after the wake-up";
      EXPECT_EQ(storedKeyStore(), seenThrough);
    }
    EXPECT_EQ(authorize(), 1) << ::testing::PrintToString(refusals());
  }
}

// A run that got past the handshake and ended without a commit: the server holds the key it
// announced, the device the pair under it and the one under the key before.
TEST_F(AuthorizationTest, AStaleKeyAfterAnUnfinishedRunKeepsThePairUnderTheServersKey) {
  for (int staleInARow : {1, 2, 3}) {
    SCOPED_TRACE(staleInARow);
    TearDown();
    SetUp();
    enroll(false, Json::object(), "handshake");
    server_->script(Json::array({{{"type", 103}, {"httpStatus", 500}, {"json", {{"error", {{"code", 5}}}}}}}));
    ASSERT_EQ(authorize(), 0);
    const auto unfinished = storedKeyStore();
    ASSERT_EQ(unfinished.earlier.size(), 1u);
    for (int stale = 1; stale <= staleInARow; ++stale) {
      staleWakeUp(1);
      EXPECT_EQ(authorize(), 0) << "the replica's session is refused at the handshake";
      EXPECT_EQ(refusals().back(), "the session was opened by a lagging replica");
      // Sealed anew under the replica's key; the pairs since the one that opened stay with it.
      const auto stored = storedKeyStore();
      ASSERT_EQ(stored.earlier.size(), static_cast<size_t>(stale + 1));
      EXPECT_EQ(stored.earlier.back(), unfinished.earlier.front()) << "the pair that opened";
      EXPECT_EQ(stored.earlier[stored.earlier.size() - 2], unfinished.current) << "the pair under the server's key";
    }
    EXPECT_EQ(authorize(), 1) << ::testing::PrintToString(refusals());
    EXPECT_TRUE(storedKeyStore().earlier.empty()) << "the run was seen through";
    EXPECT_EQ(authorize(), 1) << ::testing::PrintToString(refusals());
  }
}

}  // namespace
}  // namespace qortest
