// Pushes that arrive while an authorization is under way, through the facade, against the reference
// server with the headless screens: on each of the three roads (the native screens; the native entry
// handing the transaction to the cross-platform module; the cross-platform-only entry) and over HTTPS
// and WSS, a newer push at five moments of the run under way. Every run's completion is heard exactly
// once, only the newest push reaches its screen and commits what the user chose, an earlier run
// commits only when it heard 1, no replaced screen stays behind, and the server accepts every request
// (so nothing of an ended run reaches it after the newer wake-up). A further authorization commits.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "qor/common/storage/QORCommonData.h"
#include "qor/common/transport/QORNetworkingUtils.h"
#include "qor/common/transport/internal/WebSocketFailureFlag.h"
#include "qor/platform/Queue.h"
#include "qor/platform/security/TrustStore.h"
#include "qor/platform/ui/Interaction.h"
#include "qor/platform/ui/TransitionLog.h"
#include "qor/platform/ui/Window.h"
#include "qor/sdk/QORConstants.h"
#include "qor/sdk/QORModule.h"
#include "qor/sdk/presentation/QORAuthViewController.h"
#include "tests/presenters/PresenterTestSupport.h"
#include "tests/support/ScriptedKivApi.h"
#include "qor/ui/confirm/QORCommitAuthViewController.h"

namespace qortest {
namespace {

using platform::Json;
using qor::QORModule;

enum class Road { nativeScreens, nativeEntryModule, moduleOnlyEntry };
enum class Moment { atOnce, whilePresenting, whileShown, whileCommitting, threePushes };

struct Case {
  Road road;
  Moment moment;
  bool webSocket;
};

std::string nameOf(const ::testing::TestParamInfo<Case>& info) {
  static const char* roads[] = {"NativeScreens", "NativeEntryModule", "ModuleOnlyEntry"};
  static const char* moments[] = {"AtOnce", "WhilePresenting", "WhileShown", "WhileCommitting", "ThreePushes"};
  return std::string(roads[static_cast<int>(info.param.road)]) + moments[static_cast<int>(info.param.moment)] +
         (info.param.webSocket ? "Wss" : "Https");
}

// The bound within which every completion must have been heard.
constexpr double kReportBound = 30;

class OneAuthorizationAtATime : public PresenterTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    PresenterTest::SetUp();
    if (GetParam().webSocket) {
      platform::TrustStore::addTestAnchorsFromFile(server_->caPath());
      qor::internal::websocketFailureFlag() = false;
      qor::QORCommonData::setWebSocketHost(server_->webSocketURL());
    }
    Json transaction = {{"chainType", "WAKEUP_AUTH_OK"}};
    if (GetParam().road != Road::nativeScreens) {
      transaction["argGuiFlutterScreen"] = flutterScreens(Json{{"mainScreen", Json{{"kind", "confirm"}}}});
      transaction["argGuiData"] = Json{{"operationType", 1}};
      module_ = ScriptedKivApi::create();
      QORModule::update(module_);
    }
    enroll(false, transaction);
  }

  void TearDown() override {
    QORModule::setUiManager(nullptr);
    QORModule::update(nullptr);
    settle();
    PresenterTest::TearDown();
    qor::internal::websocketFailureFlag() = false;
  }

  // One push: the run's reports go to runs_[its index].
  void push() {
    const size_t index = runs_.size();
    runs_.emplace_back();
    const int64_t session = 4711 + static_cast<int64_t>(index);
    auto theme = qor::QORTheme::create("Bank");
    if (GetParam().road == Road::moduleOnlyEntry) {
      QORModule::startAuthorizationWithTheme(theme, session, [this, index](bool cancelled, qor::QORStatus status) {
        runs_[index].push_back({cancelled, status, nullptr});
      });
    } else {
      QORModule::startAuthorizationWithTheme(
          theme, session, nullptr, nullptr,
          [this, index](bool cancelled, qor::QORStatus status, std::shared_ptr<qor::TransactionInfo> info) {
            runs_[index].push_back({cancelled, status, std::move(info)});
          });
    }
  }

  bool native() const { return GetParam().road == Road::nativeScreens; }

  // The screen of the newest run is shown (natively, or built by the module `builds` times in all).
  bool waitUntilShown(size_t builds) {
    if (native()) {
      // A screen no earlier run showed.
      auto isNew = [&](const std::shared_ptr<platform::ViewController>& top) {
        return std::dynamic_pointer_cast<qor::QORCommitAuthViewController>(top) &&
               std::none_of(shown_.begin(), shown_.end(), [&](const auto& seen) { return seen.lock() == top; });
      };
      waitFor([&] { return isNew(platform::topPresentedViewController()); });
      auto screen = waitForScreen<qor::QORCommitAuthViewController>();
      if (!isNew(screen)) return false;
      shown_.push_back(screen);
      return true;
    }
    waitFor([&] { return module_->count("buildUIWithParcel:") >= builds; });
    return module_->count("buildUIWithParcel:") >= builds;
  }

  // The user approves on the screen shown.
  bool approve() {
    if (native()) return tap("Confirm");
    return module_->act(ScriptedKivApi::approve("YES"));
  }

  // The cancelled flag a replaced run hears is its presenter's: the native host's is the user's
  // decline (none here), the bridge's is "no approval asked for". On the native entry the bridge
  // presents only from the pause on; whether the first of three quick pushes got there is open.
  std::optional<bool> expectedCancelledFlag(size_t run) const {
    switch (GetParam().road) {
      case Road::nativeScreens:
        return false;
      case Road::moduleOnlyEntry:
        return true;
      case Road::nativeEntryModule:
        if (GetParam().moment == Moment::threePushes) return run == 0 ? std::nullopt : std::optional<bool>(false);
        return GetParam().moment != Moment::atOnce;
    }
    return std::nullopt;
  }

  bool allHeard() const {
    for (const auto& reports : runs_) {
      if (reports.empty()) return false;
    }
    return true;
  }

  // The moment of the case, from the first push up to (and with) the newer pushes.
  void pushAtTheMoment() {
    switch (GetParam().moment) {
      case Moment::atOnce:
        push();
        push();
        break;
      case Moment::whilePresenting:
        if (native()) {
          push();
          waitFor([] {
            auto top = platform::topPresentedViewController();
            return std::dynamic_pointer_cast<qor::QORCommitAuthViewController>(top) && top->isBeingPresented();
          });
          ASSERT_TRUE(platform::topPresentedViewController()->isBeingPresented());
          shown_.push_back(platform::topPresentedViewController());
        } else {
          // The module's view is attached; its screen is not built yet.
          module_->on("attachViewWithKivData:", {});
          push();
          waitFor([&] { return module_->count("attachViewWithKivData:") == 1; });
          ASSERT_EQ(module_->count("attachViewWithKivData:"), 1u);
          module_->on("attachViewWithKivData:", ScriptedKivApi::screenReady());
        }
        push();
        break;
      case Moment::whileShown:
        push();
        ASSERT_TRUE(waitUntilShown(1));
        push();
        break;
      case Moment::whileCommitting:
        push();
        ASSERT_TRUE(waitUntilShown(1));
        ASSERT_TRUE(approve());
        push();
        break;
      case Moment::threePushes:
        push();
        platform::MainQueue::shared()->runFor(platform::seconds(0.05));
        push();
        platform::MainQueue::shared()->runFor(platform::seconds(0.05));
        push();
        break;
    }
  }

  std::shared_ptr<ScriptedKivApi> module_;
  std::vector<std::vector<Report>> runs_;
  std::vector<std::weak_ptr<platform::ViewController>> shown_;  // the native screens shown so far
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << nameOf(::testing::TestParamInfo<Case>(c, 0));
}

TEST_P(OneAuthorizationAtATime, OnlyTheNewestPushRunsToItsScreenAndEveryRunIsHeardOnce) {
  const Case c = GetParam();
  platform::TransitionRecorder transitions;
  pushAtTheMoment();
  if (HasFatalFailure()) return;
  const size_t pushes = runs_.size();
  const size_t builds = c.moment == Moment::whileShown || c.moment == Moment::whileCommitting ? 2 : 1;
  ASSERT_TRUE(waitUntilShown(builds)) << "the newest run reaches its screen";
  ASSERT_TRUE(approve());
  waitFor([&] { return allHeard(); }, kReportBound);
  ASSERT_TRUE(allHeard()) << "every completion within " << kReportBound << " s";
  settle();

  // Each run heard once; the newest committed the approval, the committing one its own result, every
  // other one 44 with its presenter's cancelled flag.
  size_t heardSuccess = 0;
  for (size_t i = 0; i < pushes; ++i) {
    SCOPED_TRACE("run " + std::to_string(i + 1));
    ASSERT_EQ(runs_[i].size(), 1u);
    const Report& report = runs_[i][0];
    const bool committed = i + 1 == pushes || (i == 0 && c.moment == Moment::whileCommitting);
    if (committed) {
      EXPECT_EQ(report.status, 1);
      EXPECT_FALSE(report.cancelled);
      ++heardSuccess;
    } else {
      EXPECT_EQ(report.status, 44);
      if (auto flag = expectedCancelledFlag(i)) {
        EXPECT_EQ(report.cancelled, *flag);
      }
    }
  }
  // Only runs that heard 1 committed, each what the user chose.
  const Json decided = decisions();
  ASSERT_TRUE(decided.is_array());
  EXPECT_EQ(decided.size(), heardSuccess);
  for (const auto& decision : decided) {
    EXPECT_EQ(decision["type"], 404);
    EXPECT_EQ(decision["value"], "YES");
  }

  // No replaced screen stays: nothing of ours is on screen, and the module was told to hide each
  // screen it attached, once.
  waitFor([] { return !std::dynamic_pointer_cast<qor::QORAuthViewController>(platform::topPresentedViewController()) &&
                      !std::dynamic_pointer_cast<qor::QORCommitAuthViewController>(platform::topPresentedViewController()); });
  EXPECT_EQ(platform::topPresentedViewController(), screen_->window()->rootViewController());
  if (module_) {
    EXPECT_EQ(module_->count("hideUI"), module_->count("attachViewWithKivData:"));
  }
  const auto refused = transitions.refusals();
  EXPECT_TRUE(std::none_of(refused.begin(), refused.end(),
                           [](const auto& r) { return r.reason.rfind("Attempt to dismiss", 0) == 0; }))
      << "no dismissal was refused";

  // Every request of the window was accepted; over WSS each went over WebSocket and each wake-up was
  // the first message of a fresh connection.
  EXPECT_EQ(refusals(), std::vector<std::string>{});
  const Json requests = server_->requests();
  std::set<int64_t> connectionsSeen;
  size_t wakeUps = 0;
  for (const auto& request : requests) {
    if (c.webSocket) {
      EXPECT_EQ(request.value("transport", ""), "websocket") << request.dump();
      const int64_t connection = request.value("connection", int64_t{-1});
      if (request["header"]["type"] == 105) {
        EXPECT_EQ(connectionsSeen.count(connection), 0u) << "wake-up on a used connection: " << request.dump();
      }
      connectionsSeen.insert(connection);
    }
    if (request["header"]["type"] == 105) ++wakeUps;
  }
  EXPECT_LE(wakeUps, pushes);
  EXPECT_GE(wakeUps, 1u);

  // A further authorization in the same process commits.
  const size_t buildsBefore = module_ ? module_->count("buildUIWithParcel:") : 0;
  push();
  ASSERT_TRUE(waitUntilShown(buildsBefore + 1));
  ASSERT_TRUE(approve());
  waitFor([&] { return !runs_.back().empty(); }, kReportBound);
  ASSERT_EQ(runs_.back().size(), 1u);
  EXPECT_EQ(runs_.back()[0].status, 1);
  EXPECT_EQ(decisions().size(), heardSuccess + 1);
  EXPECT_EQ(refusals(), std::vector<std::string>{});
}

std::vector<Case> allCases() {
  std::vector<Case> cases;
  for (bool webSocket : {false, true}) {
    for (Road road : {Road::nativeScreens, Road::nativeEntryModule, Road::moduleOnlyEntry}) {
      for (Moment moment :
           {Moment::atOnce, Moment::whilePresenting, Moment::whileShown, Moment::whileCommitting, Moment::threePushes}) {
        cases.push_back({road, moment, webSocket});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Pushes, OneAuthorizationAtATime, ::testing::ValuesIn(allCases()), nameOf);

}  // namespace
}  // namespace qortest
