#include "tests/authorization/AuthorizationTestSupport.h"

#include <iostream>

#include "qor/common/crypto/QORCryptUtilsAsymmetric.h"
#include "qor/common/crypto/QORCryptUtilsB64.h"
#include "qor/common/keystore/SensitiveDataManager.h"
#include "qor/common/storage/QORCommonData.h"
#include "qor/platform/Queue.h"
#include "qor/platform/devices/Device.h"
#include "qor/platform/devices/SimulatedMotion.h"
#include "qor/platform/http/URLSession.h"
#include "qor/platform/keychain/Keychain.h"
#include "tests/support/TestSupport.h"
#include "tests/crypto/KeyBytes.h"

namespace qortest {

using platform::Json;

void RecordingPresenter::authControllerFinishedAuthPrepare(
    const std::shared_ptr<qor::QORBaseClientActionController>& controller, int32_t status) {
  pauses.push_back(status);
  onMainQueue.push_back(platform::MainQueue::shared()->isCurrent());
  auto auth = std::dynamic_pointer_cast<qor::QORAuthController>(controller);
  if (onPause && auth) onPause(*auth);
}

void RecordingPresenter::clientActionControllerFinishedWithStatus(
    const std::shared_ptr<qor::QORBaseClientActionController>&, qor::QORStatus status) {
  statuses.push_back(status);
  onMainQueue.push_back(platform::MainQueue::shared()->isCurrent());
}

std::shared_ptr<SpoilableAuthController> SpoilableAuthController::create(int64_t sessionId) {
  return std::shared_ptr<SpoilableAuthController>(new SpoilableAuthController(sessionId));
}

void SpoilableAuthController::saveActionResponse(const std::shared_ptr<qor::QORBaseClientAction>& action) {
  QORAuthController::saveActionResponse(action);
  if (afterSave) afterSave(*this, *action);
}

void SpoilableAuthController::clientActionFinishedWithStatus(const std::shared_ptr<qor::QORBaseClientAction>& action,
                                                             qor::QORStatus status) {
  if (beforeFinished) beforeFinished(*this, *action);
  QORAuthController::clientActionFinishedWithStatus(action, status);
}

void SpoilableAuthController::genrateCommitAuthNonce() {
  QORAuthController::genrateCommitAuthNonce();
  if (afterCommitNonce) afterCommitNonce(*this);
}

void SpoilableAuthController::addUserAnswerArtifactOfType(int64_t type, const platform::SecretBytes& value) {
  if (answer) {
    appendArtifact(answer(*this, type, value));
  } else {
    QORAuthController::addUserAnswerArtifactOfType(type, value);
  }
}

void AuthorizationTest::SetUp() {
  ActionsTest::SetUp();
  presenter_ = std::make_shared<RecordingPresenter>();
  platform::SimulatedMotion::reset();
  platform::Device::reset();
  integrity_ = {};
  qor::QORDeviceIntegrity::setProbe([this] { return integrity_; });
}

void AuthorizationTest::TearDown() {
  qor::QORDeviceIntegrity::setProbe({});
  platform::SimulatedMotion::reset();
  ActionsTest::TearDown();
}

Json AuthorizationTest::enroll(bool pinKey, const Json& transaction, const std::string& storageMoves) {
  if (!clientKeys_) clientKeys_ = qor::QORCryptUtilsAsymmetric::generateKeyPair();
  const std::string enrollmentId = "E-1";
  Json command = {{"cmd", "enroll"},
                 {"installationId", "device-1"},
                 {"enrollmentId", enrollmentId},
                 {"pubClient", *qor::QORCryptUtilsB64::encodeDataToString(qortest::keyBytes(clientKeys_->publicKey()))},
                 {"pinKey", pinKey},
                 {"transaction", transaction.is_object() ? transaction : Json::object()}};
  if (!storageMoves.empty()) command["storageMoves"] = storageMoves;
  Json reply = server_->command(command);
  EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
  qor::QORCommonData::setEnrollmentId(enrollmentId);
  qor::QORCommonData::setSkVTN(std::string("enrolled"));
  auto restore = [&](const char* name) {
    return qor::QORCryptUtilsAsymmetric::restoreSecretKeyFromBase64String(reply.value(name, std::string()));
  };
  EXPECT_TRUE(qor::SensitiveDataManager::saveSensitiveData(
      qor::SensitiveData::create(clientKeys_->privateKey(), restore("pubSps"), std::nullopt), restore("pubStorage")));
  return reply;
}

std::string AuthorizationTest::useKeychainFile() {
  if (!keychainFolder_) keychainFolder_.emplace();
  const auto name = "keychain-" + std::to_string(++keychainFiles_) + ".sqlite";
  const std::string path = (keychainFolder_->path() / name).string();
  platform::Keychain::setShared(platform::Keychain::openFile(path));
  qor::QORCommonData::setHost(server_->host());
  qor::QORCommonData::setPubVtnBase64(server_->pubVtnBase64());
  qor::QORCommonData::setInstallationId(std::string("device-1"));
  return path;
}

std::shared_ptr<SpoilableAuthController> AuthorizationTest::runToPause(
    std::function<void(SpoilableAuthController&)> prepare) {
  auto controller = SpoilableAuthController::create(4711);
  controller->setDelegate(presenter_);
  if (prepare) prepare(*controller);
  const size_t before = presenter_->statuses.size();
  controller->start();
  waitFor([&] { return controller->isPaused() || presenter_->statuses.size() > before; });
  return controller;
}

void AuthorizationTest::decideAndWait(qor::QORAuthController& controller,
                                      const std::function<void(qor::QORAuthController&)>& decide) {
  const size_t before = presenter_->statuses.size();
  decide(controller);
  waitFor([&] { return presenter_->statuses.size() > before; });
}

qor::QORStatus AuthorizationTest::authorize() {
  const size_t before = presenter_->statuses.size();
  auto controller = runToPause();
  if (controller->isPaused()) {
    decideAndWait(*controller, [](qor::QORAuthController& c) { c.commitAuth(platform::SecretBytes::copyOf("YES")); });
  }
  return presenter_->statuses.size() > before ? presenter_->statuses.back() : -1;
}

void AuthorizationTest::staleWakeUp(int back) {
  const Json reply = server_->command({{"cmd", "staleWakeUp"}, {"installationId", "device-1"}, {"back", back}});
  EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
}

void AuthorizationTest::waitFor(const std::function<bool()>& done, double seconds) {
  platform::MainQueue::shared()->runUntil(done, platform::seconds(seconds));
}

void AuthorizationTest::settle() { platform::MainQueue::shared()->runFor(platform::seconds(0.2)); }

std::vector<int64_t> AuthorizationTest::acceptedTypes() {
  std::vector<int64_t> types;
  for (const auto& request : server_->requests()) {
    if (request.value("accepted", false)) types.push_back(request["header"]["type"].get<int64_t>());
  }
  return types;
}

std::vector<std::string> AuthorizationTest::refusals() {
  std::vector<std::string> reasons;
  for (const auto& request : server_->requests()) {
    if (!request.value("accepted", true)) reasons.push_back(request.value("reason", std::string()));
  }
  return reasons;
}

Json AuthorizationTest::decisions() {
  return server_->command({{"cmd", "state"}})["enrolled"]["device-1"]["decisions"];
}

qor::SensitiveDataManager::StoredPairs AuthorizationTest::storedKeyStore() {
  return qor::SensitiveDataManager::storedPairs();
}

// Child: one authorization on the keychain file, approved at the pause; prints its final status.
// Arguments: the keychain file, the server's CA. 3 when the run never ended.
QORTEST_CHILD(authorizeOnce) {
  platform::Keychain::setShared(platform::Keychain::openFile(args.at(0)));
  platform::URLSession::shared()->addTrustAnchorCertificates(args.at(1));
  auto presenter = std::make_shared<RecordingPresenter>();
  presenter->onPause = [](qor::QORAuthController& controller) { controller.commitAuth(platform::SecretBytes::copyOf("YES")); };
  auto controller = SpoilableAuthController::create(4711);
  controller->setDelegate(presenter);
  controller->start();
  platform::MainQueue::shared()->runUntil([&] { return !presenter->statuses.empty(); }, platform::seconds(90));
  if (presenter->statuses.empty()) return 3;
  std::cout << presenter->statuses.front() << std::endl;
  return 0;
}

}  // namespace qortest
