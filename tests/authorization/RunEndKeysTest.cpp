// A run's keys are gone when its completion is called, whatever still holds the controller (the
// host keeps it a while after the decision): the controller, its actions, their request headers and
// the wake-up's code block hold none, and the key objects themselves (whose bytes wipe themselves)
// no longer exist. Checked inside the completion, and after an abandon or an end without a decision.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qor/platform/Json.h"
#include "qor/sdk/authorization/QORAuthRequestHeader.h"
#include "qor/sdk/authorization/QORWakeUpResponse.h"
#include "tests/authorization/AuthorizationTestSupport.h"

namespace qortest {
namespace {

using platform::Json;

// Every secret key the run made or opened, seen through the controller's and the actions' accessors
// while the run went on, and what of it is still there.
class KeyWatch {
 public:
  void collect(qor::QORAuthController& controller) {
    watch(controller.prvClient());
    watch(controller.sharedSecretDh());
    watch(controller.pubSps());
    for (const auto& action : controller.actions()) {
      const auto& request = action->request();
      if (auto header = request ? request->header() : nullptr) {
        watch(header->symmetricKeyQOR());
        if (auto auth = std::dynamic_pointer_cast<qor::QORAuthRequestHeader>(header)) watch(auth->sharedSecretDh());
      }
      if (auto answer = std::dynamic_pointer_cast<qor::QORWakeUpResponse>(action->response())) {
        if (answer->codeBlock()) wakeUpBlocks_.push_back(answer->codeBlock());
      }
    }
  }

  size_t seen() const { return keys_.size(); }

  // What is left: a description of each key or holder that still holds one.
  std::vector<std::string> leftIn(qor::QORAuthController& controller) const {
    std::vector<std::string> left;
    for (size_t i = 0; i < keys_.size(); ++i) {
      if (!keys_[i].expired()) left.push_back("key object " + std::to_string(i) + " still exists");
    }
    if (controller.prvClient()) left.push_back("controller: client private key");
    if (controller.pubSps()) left.push_back("controller: answer key");
    if (controller.pubQORDH()) left.push_back("controller: ECDH pair");
    if (controller.pubVTNDH()) left.push_back("controller: server's ECDH key");
    if (controller.sharedSecretDh()) left.push_back("controller: agreed secret");
    for (const auto& action : controller.actions()) {
      const std::string name = "action " + std::to_string(action->actionType().value_or(0));
      if (action->response()) left.push_back(name + ": its opened answer");
      const auto& request = action->request();
      if (auto header = request ? request->header() : nullptr) {
        if (header->symmetricKeyQOR()) left.push_back(name + ": header AES key");
        auto auth = std::dynamic_pointer_cast<qor::QORAuthRequestHeader>(header);
        if (auth && auth->sharedSecretDh()) left.push_back(name + ": header agreed secret");
      }
    }
    for (const auto& block : wakeUpBlocks_) {
      if (block->prvStorageCurrent()) left.push_back("wake-up code block: storage private key");
    }
    if (const auto& gui = controller.flutterGuiData(); gui && gui->contains("argCustomEncryptionPinKey")) {
      left.push_back("controller: the PIN key's text");
    }
    return left;
  }

 private:
  void watch(const std::shared_ptr<qor::QORSecretKey>& key) {
    if (!key) return;
    for (const auto& known : keys_) {
      if (known.lock() == key) return;
    }
    keys_.push_back(key);
  }

  std::vector<std::weak_ptr<qor::QORSecretKey>> keys_;
  std::vector<std::shared_ptr<qor::WakeUpActionCodeBlock>> wakeUpBlocks_;
};

// Looks at what is left at the moment the completion is called.
class CheckingPresenter : public RecordingPresenter {
 public:
  void clientActionControllerFinishedWithStatus(const std::shared_ptr<qor::QORBaseClientActionController>& controller,
                                                qor::QORStatus status) override {
    if (auto auth = std::dynamic_pointer_cast<qor::QORAuthController>(controller); auth && watch) {
      leftAtCompletion = watch->leftIn(*auth);
    }
    RecordingPresenter::clientActionControllerFinishedWithStatus(controller, status);
  }

  KeyWatch* watch = nullptr;
  std::vector<std::string> leftAtCompletion{"(no completion)"};
};

enum class End { approve, decline, commitRefused, abandonWhilePaused, abandonWithWakeUpOnItsWay, endWithoutDecision };

struct RunEndCase {
  const char* name;
  End end;
  Json script;  // what the server answers otherwise
  bool completes;
  // Distinct secret keys seen while the run went on, at least: the client's, the answer key, the
  // agreed secret and the AES keys of the two headers that carry one.
  size_t keysSeen;
};

TEST_F(AuthorizationTest, ARunsKeysAreGoneWhenItEndsWhoeverHoldsTheController) {
  const RunEndCase cases[] = {
      {"approved", End::approve, Json::object(), true, 5},
      {"declined", End::decline, Json::object(), true, 5},
      {"the server refuses the commit", End::commitRefused,
       {{"type", 104}, {"httpStatus", 500}, {"json", {{"error", {{"code", -983}, {"message", "refused"}}}}}}, true, 5},
      {"the server refuses the first handshake step", End::approve,
       {{"type", 106}, {"httpStatus", 500}, {"json", {{"error", {{"code", -983}, {"message", "refused"}}}}}}, true, 2},
      {"abandoned while paused", End::abandonWhilePaused, Json::object(), false, 5},
      // Its answer still re-seals the key store, then the keys it opened go.
      {"abandoned with the wake-up on its way", End::abandonWithWakeUpOnItsWay, Json::object(), false, 1},
      {"ended without a decision", End::endWithoutDecision, Json::object(), false, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // A transaction with a PIN key, so that its text is there to be dropped too.
    enroll(/*pinKey=*/true);
    if (!c.script.empty()) server_->script(Json::array({c.script}));
    auto presenter = std::make_shared<CheckingPresenter>();
    KeyWatch watch;
    presenter->watch = &watch;
    auto controller = SpoilableAuthController::create(4711);
    controller->setDelegate(presenter);
    controller->afterSave = [&watch](qor::QORAuthController& flow, const qor::QORBaseClientAction&) {
      watch.collect(flow);
    };
    controller->beforeFinished = [&watch](qor::QORAuthController& flow, const qor::QORBaseClientAction&) {
      watch.collect(flow);
    };
    controller->start();
    if (c.end == End::abandonWithWakeUpOnItsWay) {
      waitFor([&] { return controller->hasRequestInFlight(); });
      ASSERT_TRUE(controller->hasRequestInFlight());
      controller->abandon();
      waitFor([&] { return controller->isSettled(); });
      ASSERT_TRUE(controller->isSettled());
    } else {
      waitFor([&] { return controller->isPaused() || !presenter->statuses.empty(); });
    }
    if (controller->isPaused()) {
      watch.collect(*controller);
      switch (c.end) {
        case End::approve:
        case End::commitRefused:
          controller->commitAuth(platform::SecretBytes::copyOf("YES"));
          break;
        case End::decline:
          controller->cancelAuth();
          break;
        case End::abandonWhilePaused:
          controller->abandon();
          break;
        case End::endWithoutDecision:
          controller->endWithoutDecision();
          break;
        case End::abandonWithWakeUpOnItsWay:
          break;
      }
      if (c.completes) waitFor([&] { return !presenter->statuses.empty(); });
    }
    settle();

    EXPECT_GE(watch.seen(), c.keysSeen) << "the run made and opened keys";
    if (c.completes) {
      ASSERT_EQ(presenter->statuses.size(), 1u);
      EXPECT_EQ(presenter->leftAtCompletion, std::vector<std::string>{}) << "when the completion was called";
    } else {
      EXPECT_TRUE(presenter->statuses.empty());
    }
    // The controller is still held here, as the host holds it after the decision.
    EXPECT_EQ(watch.leftIn(*controller), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace qortest
