// A new push behind an ended run whose last answer takes long to come (a server or middlebox that
// trickles it): the facade holds the new run back only within its bound, then starts it and says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "qor/platform/SystemLog.h"
#include "qor/sdk/QORModule.h"
#include "qor/ui/confirm/QORCommitAuthViewController.h"
#include "tests/presenters/PresenterTestSupport.h"

namespace qortest {
namespace {

using platform::Json;
using qor::QORModule;

class SettleBoundTest : public PresenterTest {
 protected:
  void TearDown() override {
    QORModule::setUiManager(nullptr);
    settle();
    PresenterTest::TearDown();
  }

  void push(int64_t session, std::vector<Report>& into) {
    QORModule::startAuthorizationWithTheme(
        qor::QORTheme::create("Bank"), session, nullptr, nullptr,
        [&into](bool cancelled, qor::QORStatus status, std::shared_ptr<qor::TransactionInfo> info) {
          into.push_back({cancelled, status, std::move(info)});
        });
  }

  size_t requestsOfType(int64_t type) {
    const Json requests = server_->requests();
    return static_cast<size_t>(std::count_if(requests.begin(), requests.end(),
                                             [&](const Json& r) { return r["header"]["type"] == type; }));
  }
};

TEST_F(SettleBoundTest, ANewPushWaitsForAnEndedRunsLastAnswerOnlyWithinTheBound) {
  enroll(false, {{"chainType", "WAKEUP_AUTH_OK"}});
  // The first run's prepare answer comes after 45 s, well inside the HTTPS idle timeout.
  server_->script(Json::array({{{"type", 103}, {"delay", 45}}}));
  std::vector<Report> first, second;
  push(4711, first);
  waitFor([&] { return requestsOfType(103) == 1; });
  ASSERT_EQ(requestsOfType(103), 1u);

  platform::LogCapture log;
  const auto pushed = std::chrono::steady_clock::now();
  push(4712, second);
  waitFor([&] { return requestsOfType(105) == 2; }, 60);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - pushed).count();
  ASSERT_EQ(requestsOfType(105), 2u) << "the new run's wake-up went out";
  EXPECT_GE(waited, 29) << "the new run waited for the ended one first";
  EXPECT_LT(waited, 40) << "and no longer than the bound";
  const auto lines = log.messages();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("has not settled in 30 s") != std::string::npos;
  })) << ::testing::PrintToString(lines);

  ASSERT_TRUE(waitForScreen<qor::QORCommitAuthViewController>());
  ASSERT_TRUE(tap("Confirm"));
  waitFor([&] { return !second.empty(); });
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].status, 1) << ::testing::PrintToString(refusals());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].status, 44);
}

}  // namespace
}  // namespace qortest
