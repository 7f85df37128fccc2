/*
 * Tests the plain contract objects and a scripted module. They check that KivData owns its handler
 * and controller until they are replaced, that no-argument factories give empty values, and that
 * font config lists share their entries. The ScriptedModule tests check that ScriptedKivApi
 * records each call by selector name and answers through a RecordingHandler, which turns every
 * callback into a short text event so that a whole exchange compares as one vector. The fixture
 * clears the shared main queue before and after each test, because replies posted there would
 * otherwise reach a later test's handler.
 */
#include <gtest/gtest.h>

#include "qor/KivAbstractCore/DeclinedTransactionData.h"
#include "qor/KivAbstractCore/FlutterEngineDependency.h"
#include "qor/KivAbstractCore/KivData.h"
#include "qor/KivAbstractCore/LocalStorageCustomFontConfig.h"
#include "qor/KivAbstractCore/TransactionRequest.h"
#include "qor/platform/Queue.h"
#include "tests/support/ScriptedKivApi.h"

using platform::Json;
using qortest::ScriptedKivApi;

namespace {

// Records what the module reports back, as the bridge would receive it.
class RecordingHandler final : public qor::NativeHandler {
 public:
  // Each override appends one tag. Approval appends the exposed secret text, so approve("1234")
  // records "approve 1234" and the PIN itself can be compared.
  void waterMarkScreenWithBitmap(const Json&) override { events.push_back("waterMark"); }
  void approveTransactionWithData(platform::SecretBytes data) override {
    events.push_back("approve " + std::string(data.exposeSecretText()));
  }
  void declineTransaction() override { events.push_back("decline"); }
  void onScreenReady() override { events.push_back("ready"); }
  void detectOverlay() override { events.push_back("overlay"); }
  void onBackButtonPressed() override { events.push_back("back"); }
  void invalidMethodCallWithMethodName(const std::string& name) override { events.push_back("invalid " + name); }
  // Turns the declined data into a yes/no tag, so declineWithData(true) records "declineWithData
  // forgot=yes".
  void declineTransactionWithData(std::shared_ptr<qor::DeclinedTransactionData> data) override {
    events.push_back(std::string("declineWithData forgot=") + (data->didUserForgetPin() ? "yes" : "no"));
  }
  std::vector<std::string> events;
};

// Overrides className so the test can tell this controller apart from the base ViewController that
// later replaces it.
class FlutterViewController final : public platform::ViewController {
 public:
  std::string className() const override { return "FlutterViewController"; }
};

// The test moves its only strong references into KivData, so the weak pointers stay alive just as
// long as KivData holds them, and must expire once both are replaced.
TEST(KivData, KeepsItsHandlerAndControllerAliveUntilReplaced) {
  auto handler = std::make_shared<RecordingHandler>();
  auto controller = std::make_shared<FlutterViewController>();
  std::weak_ptr<RecordingHandler> weakHandler = handler;
  std::weak_ptr<platform::ViewController> weakController = controller;
  auto data = qor::KivData::create(std::move(handler), std::move(controller));

  EXPECT_FALSE(weakHandler.expired());
  EXPECT_FALSE(weakController.expired());
  EXPECT_EQ(data->controller()->className(), "FlutterViewController");
  // KivData must also be usable through the AbstractKivData interface.
  EXPECT_TRUE(dynamic_cast<qor::AbstractKivData*>(data.get()));

  data->setNativeHandler(nullptr);
  data->setController(std::make_shared<platform::ViewController>());
  EXPECT_TRUE(weakHandler.expired());
  EXPECT_TRUE(weakController.expired());
  // The replacement base controller reports "UIViewController", which shows that the old
  // controller is no longer the one returned.
  EXPECT_EQ(data->controller()->className(), "UIViewController");
}

// Each no-argument factory must give empty strings, an empty list or a missing resource, never
// garbage.
TEST(ContractTypes, NoArgumentInitializersGiveEmptyValues) {
  auto dependency = qor::FlutterEngineDependency::create();
  EXPECT_EQ(dependency->flutterEngineId(), "");
  EXPECT_EQ(dependency->secureChannelName(), "");

  EXPECT_TRUE(qor::LocalStorageCustomFontConfig::create()->fontConfigList().empty());
  // Creating with no argument and creating with an empty list must give the same empty list.
  EXPECT_TRUE(qor::LocalStorageCustomFontConfig::create({})->fontConfigList().empty());

  auto font = qor::LocalFontConfig::create();
  EXPECT_EQ(font->fontVariant(), "");
  EXPECT_EQ(font->fontFileResource(), std::nullopt);
  // Made with bytes, even none, it holds data: empty is not absent.
  EXPECT_EQ(qor::LocalFontConfig::create("bold", {})->fontFileResource(), platform::Bytes());
}

// The config keeps the same LocalFontConfig object that was passed in, so renaming the font
// afterwards is visible through the list.
TEST(ContractTypes, FontConfigListSharesItsEntries) {
  auto font = qor::LocalFontConfig::create("bold", {1, 2});
  auto config = qor::LocalStorageCustomFontConfig::create({font});
  font->setFontVariant("italic");
  EXPECT_EQ(config->fontConfigList().at(0)->fontVariant(), "italic");
}

class ScriptedModule : public ::testing::Test {
 protected:
  // MainQueue is shared by every test, so it is emptied on both sides of each test.
  void SetUp() override { platform::MainQueue::shared()->clear(); }
  void TearDown() override { platform::MainQueue::shared()->clear(); }

  std::shared_ptr<RecordingHandler> handler_ = std::make_shared<RecordingHandler>();
  std::shared_ptr<ScriptedKivApi> module_ = ScriptedKivApi::create();
};

TEST_F(ScriptedModule, ReportsScreenReadyOnTheMainQueueAfterAttach) {
  module_->attachViewWithKivData(qor::KivData::create(handler_, nullptr));
  EXPECT_TRUE(handler_->events.empty()) << "the answer comes on the main queue, not inside the call";
  // Draining runs the posted ready callback, which is the first point at which the handler sees
  // "ready".
  platform::MainQueue::shared()->drain();
  EXPECT_EQ(handler_->events, (std::vector<std::string>{"ready"}));
  // Only attach is recorded; draining the queue adds no call.
  EXPECT_EQ(module_->callNames(), (std::vector<std::string>{"attachViewWithKivData:"}));
}

// Each scripted reaction to buildUIWithParcel must reach the handler as its matching event, right
// after "ready".
TEST_F(ScriptedModule, AnswersABuiltScreenAsScriptedAndRecordsItsParcel) {
  const std::pair<ScriptedKivApi::Reaction, std::string> scripts[] = {
      {ScriptedKivApi::approve("1234"), "approve 1234"},
      {ScriptedKivApi::decline(), "decline"},
      {ScriptedKivApi::declineWithData(true), "declineWithData forgot=yes"},
      {ScriptedKivApi::backButton(), "back"},
  };
  // A new handler and module for each row keeps events and calls from adding up across reactions.
  for (const auto& [reaction, expected] : scripts) {
    auto handler = std::make_shared<RecordingHandler>();
    auto module = ScriptedKivApi::create();
    // With inline answers, both "ready" and the scripted reaction arrive inside the calls, so no
    // queue draining is needed.
    module->setAnswersInline(true);
    module->on("buildUIWithParcel:", reaction);
    module->attachViewWithKivData(qor::KivData::create(handler, nullptr));
    module->buildUIWithParcel(qor::TransactionRequest::create(105, qor::AuthData::create("{}", true)));
    EXPECT_EQ(handler->events, (std::vector<std::string>{"ready", expected}));
    // Expected calls are attach, then buildUI; only the second carries packed parcel text, whose
    // authType is the 105 given to the request.
    const auto calls = module->calls();
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_TRUE(calls[1].packed);
    EXPECT_EQ(Json::parse(*calls[1].packed)["authType"], 105);
  }
}

// Preparation keeps the dependency and fonts it was given. setKivReady does not appear in
// callNames but isKivReady does, so the expected list has five names.
TEST_F(ScriptedModule, RecordsPreparationAndTheRemainingCallsInOrder) {
  auto dependency = qor::FlutterEngineDependency::create("engine", "channel");
  auto fonts = qor::LocalStorageCustomFontConfig::create();
  module_->prepareWithFlutterEngineDependency(dependency, fonts);
  module_->showProgressScreen();
  module_->hideProgressScreen();
  module_->hideUI();
  module_->setKivReady(false);
  EXPECT_FALSE(module_->isKivReady());

  // Same pointers are expected, not equal copies.
  EXPECT_EQ(module_->dependency(), dependency);
  EXPECT_EQ(module_->customFontConfig(), fonts);
  EXPECT_EQ(module_->callNames(),
            (std::vector<std::string>{"prepareWithFlutterEngineDependency:customFontConfig:", "showProgressScreen",
                                      "hideProgressScreen", "hideUI", "isKivReady"}));
  // act returns false while no handler is attached, because there is nobody to answer.
  EXPECT_FALSE(module_->act(ScriptedKivApi::decline())) << "no handler attached yet";
}

}  // namespace
