/*
 * Helpers for the presenter test fixture. SetUp resets the simulated biometrics, clears the Face
 * ID usage description and opens a headless window. TearDown supersedes and drops the manager,
 * then runs the main queue for ten virtual seconds before the window and biometrics are torn down.
 * The completions from recordReports and recordBridgeReports append to reports_, which
 * waitForReports polls. The server's request log is read to count header type 104 and to list one
 * decision's record types.
 */
#include "tests/presenters/PresenterTestSupport.h"

#include "qor/platform/AppInfo.h"
#include "qor/platform/Clock.h"
#include "qor/platform/Queue.h"
#include "qor/platform/devices/SimulatedBiometrics.h"
#include "qor/sdk/QORConstants.h"

namespace qortest {

using platform::Json;

Json flutterScreens(const Json& screens) {
  Json texts = Json::object();
  // Members that are already strings are kept as they are, and any other member becomes its JSON
  // text. Dumping the object makes the result a single string: {"a":{"x":1}} becomes the text
  // {"a":"{\"x\":1}"}.
  for (const auto& [key, screen] : screens.items()) texts[key] = screen.is_string() ? screen : Json(screen.dump());
  return texts.dump();
}

void PresenterTest::SetUp() {
  AuthorizationTest::SetUp();
  reports_.clear();
  platform::SimulatedBiometrics::reset();
  platform::AppInfo::setValue(qor::faceIdUsageDescriptionKey, std::nullopt);
  screen_ = std::make_unique<platform::HeadlessWindow>();
}

void PresenterTest::TearDown() {
  // Superseded before the fixture drops its reference, so the manager ends its run even if
  // something else still holds it.
  if (manager_) manager_->supersede();
  manager_.reset();
  {
    // The ten seconds pass in virtual time, taking no real time, and the scope ends before the
    // window is released.
    platform::VirtualTime time;
    platform::MainQueue::shared()->runFor(platform::seconds(10));
  }
  screen_.reset();
  platform::SimulatedBiometrics::reset();
  AuthorizationTest::TearDown();
}

qor::UIManager::Completion PresenterTest::recordReports() {
  // Captures this, so a completion must not be called after the fixture is gone.
  return [this](bool cancelled, qor::QORStatus status, std::shared_ptr<qor::TransactionInfo> info) {
    reports_.push_back({cancelled, status, std::move(info)});
  };
}

qor::KivCommunicator::Completion PresenterTest::recordBridgeReports() {
  // The bridge completion carries no transaction info, so nullptr is stored and both kinds share
  // reports_.
  return [this](bool cancelled, qor::QORStatus status) { reports_.push_back({cancelled, status, nullptr}); };
}

std::shared_ptr<qor::UIManager> PresenterTest::startManager(std::shared_ptr<qor::KivApi> module,
                                                            std::shared_ptr<platform::ViewController> loader) {
  manager_ = qor::UIManager::create(qor::QORTheme::create("Bank"), 4711, std::move(module), nullptr, std::move(loader),
                                    recordReports());
  manager_->start();
  return manager_;
}

void PresenterTest::waitForReports(size_t count) {
  // Whether the count was reached is not checked here, so callers assert on reports_ themselves.
  waitFor([&] { return reports_.size() >= count; });
  settle();
}

bool PresenterTest::tap(const std::string& title) {
  return platform::tapButtonWithTitle(title) == platform::TapResult::delivered;
}

bool PresenterTest::enterPin(const std::string& pin) {
  for (char digit : pin) {
    // Each digit is a button titled with that one character. The first undelivered tap ends the
    // entry without tapping Confirm, and an empty PIN taps only Confirm.
    if (!tap(std::string(1, digit))) return false;
  }
  return tap("Confirm");
}

std::vector<int64_t> PresenterTest::decisionRecordTypes() {
  std::vector<int64_t> types;
  const Json all = decisions();
  // Yields an empty list unless the server holds exactly one decision.
  if (!all.is_array() || all.size() != 1) return types;
  for (const auto& record : all[0]["records"]) types.push_back(record["type"].get<int64_t>());
  return types;
}

size_t PresenterTest::commitsReceived() {
  size_t count = 0;
  for (const auto& request : server_->requests()) {
    if (request["header"]["type"] == 104) ++count;
  }
  return count;
}

}  // namespace qortest
