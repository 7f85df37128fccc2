// The enrollment flow against the reference server: a real enrollment that the authorization actions
// can then use, failing runs that store nothing of theirs (only the mark of a commit that went out),
// and the token update that forgets an enrollment.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "qor/common/crypto/QORCryptUtilsAsymmetric.h"
#include "qor/common/crypto/QORCryptUtilsB64.h"
#include "qor/common/keystore/SensitiveDataManager.h"
#include "qor/common/storage/QORCommonData.h"
#include "qor/common/storage/QORSecureStorage.h"
#include "qor/platform/Base64.h"
#include "qor/platform/SystemLog.h"
#include "qor/platform/keychain/Keychain.h"
#include "qor/sdk/QORConstants.h"
#include "qor/sdk/artifacts/QORUserAnswerFactory.h"
#include "qor/sdk/enrollment/QORCommitEnrollmentRequestData.h"
#include "qor/sdk/enrollment/QORCommitEnrollmentResponse.h"
#include "qor/sdk/enrollment/QOREnrollmentController.h"
#include "tests/authorization/AuthorizationTestSupport.h"
#include "tests/crypto/KeyBytes.h"

namespace qortest {
namespace {

using platform::Json;
using Stored = std::map<std::string, platform::OptBytes>;

// Every item the SDK keeps: the key store's items (its earlier pairs among them), then the rest.
const std::vector<std::string>& allKeys() {
  // The list is built on the first call and held through a static pointer that is never deleted,
  // so the reference returned stays valid for every later test. The key store's own item keys come
  // first and the fixed SDK items follow in this order.
  static const auto* keys = [] {
    auto* made = new std::vector<std::string>(qor::SensitiveDataManager::itemKeys());
    for (const char* key : {qor::kQORSecureStorageHost, qor::kQORSecureStorageWebSocketHost,
                            qor::kQORSecureStoragePubVtnBase64, qor::kQORSecureStorageInstallationId,
                            qor::kQORSecureStorageEnrollmentId, qor::kQORSecureStorageExternalId,
                            qor::kQORSecureStorageSkVTN, qor::kQORSecureStorageAppPNS,
                            qor::kQORSecureStoragePublicQorBase64, qor::kQORSecureStoragePrivateQorBase64,
                            qor::kQORSecureStorageDeviceId, qor::kQORSecureStorageRsaUtilityPrivate,
                            qor::kQORSecureStorageHttpHeaders}) {
      // A key that appears both in the key store's list and here lands twice in the vector, but
      // storedValues keys a map by it, so a snapshot still holds one entry per item.
      made->push_back(key);
    }
    return made;
  }();
  return *keys;
}

// Every stored item, present or not.
Stored storedValues() {
  Stored stored;
  // Each key maps to the optional bytes in secure storage, so an absent item is an empty optional
  // rather than a missing entry. Two snapshots compare equal only when every item is absent in
  // both or present with the same bytes.
  for (const auto& key : allKeys()) stored[key] = qor::QORSecureStorage::dataForKey(key);
  return stored;
}

// Only the 8-4-4-4-12 grouping in upper-case hex matches, so lower-case text or braces fail. An
// empty optional returns false before the regex runs.
bool isUuidText(const std::optional<std::string>& text) {
  static const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  return text && std::regex_match(*text, uuid);
}

// The authorization fixture plus a RecordingDelegate and a stored push token, so each test starts
// on a device that may enroll, and can then call authorize() to prove an enrollment works.
class EnrollmentTest : public AuthorizationTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first, so the token stored below is written into the storage that SetUp
    // has just prepared.
    AuthorizationTest::SetUp();
    recorder_ = std::make_shared<RecordingDelegate>();
    // Enrollment needs a push token, so every test gets one here. The test that wants none clears
    // it again with updateDeviceToken(std::nullopt).
    qor::QOREnrollmentController::updateDeviceToken(std::string("push-token-1"));
  }

  // Runs one enrollment to its report and answers the controller. `atReport` sees the stored values
  // at the moment the delegate hears the status.
  std::shared_ptr<qor::QOREnrollmentController> enrollDevice(
      std::shared_ptr<qor::QOREnrollmentController> controller = nullptr) {
    // With no argument a new controller runs. Passing one in lets a test start the same controller
    // again, as the second-run and no-token tests do.
    if (!controller) controller = qor::QOREnrollmentController::create();
    controller->setDelegate(recorder_);
    // The count from before start makes the wait end on this run's report even when the recorder
    // already holds earlier ones. For example, with statuses {1} left from an earlier run, the
    // wait ends when the size reaches 2.
    const size_t before = recorder_->statuses.size();
    // The snapshot is taken inside the delegate's report, so tests can compare what was stored at
    // that moment, before any later step could write or delete. Each call replaces the hook.
    recorder_->onFinish = [this] { atReport_ = storedValues(); };
    controller->start();
    // The wait ends on one new status or after 60 seconds. Callers then check lastStatus() or the
    // whole status list themselves.
    waitFor([&] { return recorder_->statuses.size() > before; }, 60);
    return controller;
  }

  // The result is -1 when nothing was reported, so a run that never reported fails every
  // comparison against a real status.
  qor::QORStatus lastStatus() const { return recorder_->statuses.empty() ? -1 : recorder_->statuses.back(); }

  // The reference server's state lists enrolled devices keyed by installation id; the tests index
  // it with "device-1".
  Json enrolledAtServer() { return server_->command({{"cmd", "state"}})["enrolled"]; }

  // A fresh device, enrolled first when asked; false when that enrollment failed.
  bool freshDevice(bool enrolled) {
    // TearDown followed by SetUp gives each loop case a fresh device in the middle of a test, with
    // the push token stored again and a new recorder.
    TearDown();
    SetUp();
    if (!enrolled) return true;
    enrollDevice();
    // EXPECT is used because ASSERT cannot be used in a function that returns bool. The failure is
    // recorded with the server's refusals, and the returned value lets the caller ASSERT.
    EXPECT_EQ(lastStatus(), 1) << ::testing::PrintToString(refusals());
    return lastStatus() == 1;
  }

  // This field holds the storedValues() snapshot taken by the onFinish hook at the last report. It
  // keeps that value until the next report overwrites it.
  Stored atReport_;
  // The field is a shared_ptr because setDelegate takes one. The fixture keeps the recorder alive
  // for as long as any controller reports to it.
  std::shared_ptr<RecordingDelegate> recorder_;
};

TEST_F(EnrollmentTest, AnEnrolledDeviceCanAuthorizeWithTheKeysItSent) {
  auto controller = enrollDevice();
  // Exactly one report, 1, is expected. On failure the server's refusals are printed to show which
  // request it rejected.
  ASSERT_EQ(recorder_->statuses, std::vector<qor::QORStatus>{1}) << ::testing::PrintToString(refusals());
  // The server accepted the prepare (101) and then the commit (102), and nothing else.
  EXPECT_EQ(acceptedTypes(), (std::vector<int64_t>{101, 102}));
  EXPECT_TRUE(qor::QOREnrollmentController::isEnrolled());

  // What the server made of the commit: its own nonce derivation, and the values it enrolled.
  const Json session = server_->command({{"cmd", "state"}})["sessions"]["device-1"];
  // The server checked one nonce, for the commit (102), so the nonce the client sent is one the
  // server derived as well.
  ASSERT_EQ(session["nonceChecks"].size(), 1u);
  EXPECT_EQ(session["nonceChecks"][0]["type"], 102);
  const Json enrolled = enrolledAtServer()["device-1"];
  const Json facts = enrolled["facts"];
  // Each stored value must equal what the server enrolled, so the values the device kept are the
  // ones its commit sent.
  EXPECT_EQ(qor::QORCommonData::skVTN(), facts["skVTN"].get<std::string>());
  EXPECT_EQ(qor::QORCommonData::enrollmentId(), enrolled["enrollmentId"].get<std::string>());
  EXPECT_EQ(qor::QORCommonData::externalId(), facts["externalId"].get<std::string>());
  EXPECT_EQ(qor::QORSecureStorage::stringForKey(qor::kQORSecureStorageDeviceId), facts["deviceId"].get<std::string>());
  EXPECT_EQ(facts["appPNS"], "push-token-1");
  // The enrollment, external and device identifiers must all be upper-case UUID text; a missing
  // one prints as "(none)".
  for (const auto& id : {qor::QORCommonData::enrollmentId(), qor::QORCommonData::externalId(),
                         qor::QORSecureStorage::stringForKey(qor::kQORSecureStorageDeviceId)}) {
    EXPECT_TRUE(isUuidText(id)) << id.value_or("(none)");
  }

  // The stored utility key opens what is sealed under the key the commit sent.
  auto sealed = qor::QORCryptUtilsAsymmetric::encryptData(
      platform::bytesFromString("for the utility key"),
      qor::QORCryptUtilsAsymmetric::restoreSecretKeyFromBase64String(facts["pubVerification"].get<std::string>()));
  // The utility private key is rebuilt from its stored bytes. Opening data sealed under the
  // commit's pubVerification proves the stored key belongs to the public key the server holds.
  auto utility = qor::QORSecretKey::create(qor::QORSecureStorage::dataForKey(qor::kQORSecureStorageRsaUtilityPrivate), 2);
  EXPECT_EQ(qortest::plainBytes(qor::QORCryptUtilsAsymmetric::decryptData(sealed, utility)), platform::bytesFromString("for the utility key"));
  // The client's private key lives only in the sealed key store.
  EXPECT_FALSE(qor::QORSecureStorage::dataForKey(qor::kQORSecureStoragePrivateQorBase64));

  // The key store opens with the server's storage key and carries the client key and answer key:
  // the whole authorization chain runs, and the server opens the answer under its answer key.
  EXPECT_EQ(authorize(), 1) << ::testing::PrintToString(refusals());
  // The server recorded exactly one decision, in form "sps", so the authorization reached the
  // server's answer check.
  ASSERT_EQ(decisions().size(), 1u);
  EXPECT_EQ(decisions()[0]["form"], "sps");
}

TEST_F(EnrollmentTest, AnswersWithoutWhatEnrollmentNeedsFailAndStoreNothing) {
  // Each case has a name for the trace, one scripted change to the server's answer of the given
  // type, and the message types the server should accept before the run fails.
  const struct {
    const char* name;
    Json script;
    std::vector<int64_t> sent;
  } cases[] = {
      {"prepare without pubSPS", {{"type", 101}, {"codeBlockRemove", {"pubSPS"}}}, {101}},
      {"pubSPS that is no key", {{"type", 101}, {"codeBlockSet", {{"pubSPS", "AAAA"}}}}, {101}},
      {"prepare without pubStorageInitial", {{"type", 101}, {"codeBlockRemove", {"pubStorageInitial"}}}, {101}},
      {"pubStorageInitial that is no key",
       {{"type", 101}, {"codeBlockSet", {{"pubStorageInitial", platform::base64Encode(platform::Bytes(270, 7))}}}},
       {101}},
      {"prepare without a code block", {{"type", 101}, {"bodyRemove", {"actionCodeBlock"}}}, {101}},
      {"commit without skVTN", {{"type", 102}, {"answerRemove", {"skVTN"}}}, {101, 102}},
      {"commit with an empty skVTN", {{"type", 102}, {"answerSet", {{"skVTN", ""}}}}, {101, 102}},
      {"commit with an skVTN that is not text", {{"type", 102}, {"answerSet", {{"skVTN", 7}}}}, {101, 102}},
      {"commit refused by the server", {{"type", 102}, {"httpStatus", 500}, {"json", {{"error", {{"code", 5}}}}}},
       {101, 102}},
  };
  // Each case starts on a fresh device. Its "before" snapshot is taken after SetUp, so it already
  // includes the push token.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const Stored before = storedValues();
    // The script alters only the answer of the type it names. For example,
    // {"type":101,"codeBlockRemove":["pubSPS"]} drops pubSPS from the prepare's code block and
    // leaves the commit alone.
    server_->script(Json::array({c.script}));
    enrollDevice();
    // Every case must end with a single report, 0. Prepare failures stop after 101, and commit
    // failures after 101 and 102.
    EXPECT_EQ(recorder_->statuses, std::vector<qor::QORStatus>{0});
    EXPECT_EQ(acceptedTypes(), c.sent);
    // Nothing may differ at the moment of the report or afterwards, so no write happens before the
    // report and none after it.
    EXPECT_EQ(atReport_, before);
    EXPECT_EQ(storedValues(), before);
    EXPECT_FALSE(qor::QOREnrollmentController::isEnrolled());
  }
}

// What of the run's keys a controller still holds; empty once the run is over.
std::vector<std::string> keysLeftIn(qor::QOREnrollmentController& controller,
                                    const std::vector<std::weak_ptr<qor::QORSecretKey>>& made) {
  // Each entry names something still held. An empty list means the run released every key it made.
  std::vector<std::string> left;
  for (size_t i = 0; i < made.size(); ++i) {
    // A weak pointer that has not expired means some owner still keeps that key object. The index
    // names it, so "key object 2 still exists" points at the third key handed in.
    if (!made[i].expired()) left.push_back("key object " + std::to_string(i) + " still exists");
  }
  // The controller's accessors for both key pairs must return null once the run is over.
  if (controller.keyPairClient()) left.push_back("client key pair");
  if (controller.keyPairUtility()) left.push_back("utility key pair");
  // For each action, the request header's symmetric key and the opened response must be gone. An
  // action without a type prints as "action 0".
  for (const auto& action : controller.actions()) {
    const std::string name = "action " + std::to_string(action->actionType().value_or(0));
    const auto& request = action->request();
    if (request && request->header() && request->header()->symmetricKeyQOR()) left.push_back(name + ": header AES key");
    if (action->response()) left.push_back(name + ": its opened answer");
  }
  return left;
}

// The host may keep the controller after the completion: the key pairs and the actions' keys are
// gone when it is called.
TEST_F(EnrollmentTest, ARunsKeysAreGoneWhenItsCompletionIsCalled) {
  const struct {
    const char* name;
    Json script;
    qor::QORStatus status;
  } cases[] = {
      {"enrolled", Json::object(), 1},
      {"prepare answer without a code block", {{"type", 101}, {"bodyRemove", {"actionCodeBlock"}}}, 0},
      {"commit refused by the server", {{"type", 102}, {"httpStatus", 500}, {"json", {{"error", {{"code", 5}}}}}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts on an enrolled device, so the run under test is a re-enrollment.
    ASSERT_TRUE(freshDevice(true));
    // The "enrolled" case has an empty script and lets both answers through unchanged.
    if (!c.script.empty()) server_->script(Json::array({c.script}));
    auto controller = qor::QOREnrollmentController::create();
    controller->setDelegate(recorder_);
    // The list starts as "(no report)", so if the hook never runs it stays non-empty and the check
    // at the end fails.
    std::vector<std::string> leftAtReport{"(no report)"};
    std::vector<std::weak_ptr<qor::QORSecretKey>> made;
    // The hook captures controller and made by reference. made is filled after start returns, and
    // the hook reads it later, when the report arrives on a later turn while waitFor runs.
    recorder_->onFinish = [&] { leftAtReport = keysLeftIn(*controller, made); };
    const size_t before = recorder_->statuses.size();
    controller->start();
    // Both key pairs exist as soon as start returns, so start creates them synchronously. The weak
    // pointers below can therefore be taken before any answer arrives.
    ASSERT_TRUE(controller->keyPairClient() && controller->keyPairUtility());
    // The client private key, the utility private key and the prepare request's header AES key are
    // held only weakly, so the check itself keeps none of them alive.
    made = {controller->keyPairClient()->privateKey(), controller->keyPairUtility()->privateKey(),
            controller->prepareEnrollment()->request()->header()->symmetricKeyQOR()};
    waitFor([&] { return recorder_->statuses.size() > before; }, 60);
    // Exactly one new report per run, not a second one after a failure.
    ASSERT_EQ(recorder_->statuses.size(), before + 1);
    EXPECT_EQ(recorder_->statuses.back(), c.status) << ::testing::PrintToString(refusals());
    // The keys must already be gone when the completion runs, not only later. A host that keeps
    // the controller would otherwise still hold them.
    EXPECT_EQ(leftAtReport, std::vector<std::string>{});
    EXPECT_EQ(keysLeftIn(*controller, made), std::vector<std::string>{});
  }
}

// The enrollment token arrives outside the sealed body: it is read from a SecretJson and taken out
// as a secret before the rest of the answer becomes plain JSON.
TEST(CommitEnrollmentAnswer, TakesTheTokenOutAsASecretAndLeavesNoneInThePlainAnswer) {
  const struct {
    const char* name;
    Json answer;
    std::optional<std::string> token;
  } cases[] = {
      {"a token", {{"skVTN", "token-123"}, {"dataEncryptedResponse", "c2VhbGVk"}}, "token-123"},
      {"none", {{"dataEncryptedResponse", "c2VhbGVk"}}, std::nullopt},
      {"not text", {{"skVTN", 7}, {"dataEncryptedResponse", "c2VhbGVk"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // responseFromData parses the answer bytes into the class it is given. The dynamic cast
    // confirms the result is a commit-enrollment response.
    auto response = std::dynamic_pointer_cast<qor::QORCommitEnrollmentResponse>(
        qor::responseFromData(platform::bytesFromString(c.answer.dump()),
                              qor::responseClassOf<qor::QORCommitEnrollmentResponse>()));
    ASSERT_TRUE(response);
    const auto& token = response->skVTN();
    // The token's secret text is compared as an optional string. A number such as 7 gives no token
    // at all, not the text "7".
    EXPECT_EQ(token ? std::optional(std::string(token->exposeSecretText())) : std::nullopt, c.token);
    // encryptedBody still comes from dataEncryptedResponse, so taking the token out leaves the
    // rest of the parsing unchanged.
    EXPECT_EQ(response->encryptedBody(), "c2VhbGVk") << "the rest of the answer is read as before";
  }
  // Nothing of the plain answer keeps it: what the hook leaves is what the base reads.
  auto response = qor::QORCommitEnrollmentResponse::create();
  // The same object the hook receives during parsing is built by hand here, with one secret member
  // and one plain member.
  auto secret = platform::secretJSONObjectWithData(platform::bytesFromString(R"({"skVTN":"token-123","x":1})"));
  ASSERT_TRUE(secret);
  // takeAnswerSecrets removes skVTN from the SecretJson. The plain remainder then holds only
  // {"x":1}, so the token never appears in plain JSON.
  response->takeAnswerSecrets(*secret);
  EXPECT_EQ(qor::plainRemainder(*secret), (Json{{"x", 1}}));
}

TEST_F(EnrollmentTest, AFreshDeviceFailingAtTheCommitKeepsOnlyTheCallsValues) {
  // Only the commit's answer is refused with HTTP 500; the prepare goes through.
  server_->script(Json::array({{{"type", 102}, {"httpStatus", 500}, {"json", {{"error", {{"code", 5}}}}}}}));
  enrollDevice();
  ASSERT_EQ(recorder_->statuses, std::vector<qor::QORStatus>{0});
  // requests()[1] is the commit, since the prepare was sent first. Its body keeps the identifiers
  // this attempt used, for comparison with the next attempt.
  const Json failedCommit = server_->requests()[1]["body"];
  // None of the run's own values may be stored after the failed commit: no identifiers, utility
  // key, token, key store or session key.
  for (const char* key : {qor::kQORSecureStorageEnrollmentId, qor::kQORSecureStorageDeviceId,
                          qor::kQORSecureStorageExternalId, qor::kQORSecureStorageRsaUtilityPrivate,
                          qor::kQORSecureStorageSkVTN, qor::kQORSecureStorageSensitiveDataEncrypted,
                          qor::kQORSecureStorageSkSessionEncrypted}) {
    EXPECT_FALSE(qor::QORSecureStorage::dataForKey(key)) << key;
  }
  // The values passed to the call and the push token stay, so a later attempt needs no new call
  // from the host.
  EXPECT_EQ(qor::QORCommonData::host(), server_->host());
  EXPECT_EQ(qor::QORCommonData::installationId(), "device-1");
  EXPECT_EQ(qor::QORCommonData::pubVtnBase64(), server_->pubVtnBase64());
  EXPECT_EQ(qor::QORCommonData::appPNS(), "push-token-1");

  // The next attempt makes new identifiers and enrolls.
  server_->reset();
  // After the server reset, requests()[1] is again the commit, now of the new attempt.
  enrollDevice();
  EXPECT_EQ(lastStatus(), 1) << ::testing::PrintToString(refusals());
  const Json commit = server_->requests()[1]["body"];
  // A new device id, external id and verification key show the attempt made fresh values instead
  // of reusing the failed one's.
  EXPECT_NE(commit["deviceId"], failedCommit["deviceId"]);
  EXPECT_NE(commit["externalId"], failedCommit["externalId"]);
  EXPECT_NE(commit["pubVerification"], failedCommit["pubVerification"]);
}

// A re-enrollment that fails before its commit goes out leaves the old enrollment working. One whose
// commit went out and was not stored leaves the device unable to know which enrollment the server
// holds: not enrolled, and a new enrollment recovers. Neither writes back what it read, so the
// earlier pair an unfinished authorization left stays too.
TEST_F(EnrollmentTest, AFailingReEnrollmentLeavesTheStoreAsItIs) {
  // Each case pairs a failure with whether the old enrollment must still work. Prepare-stage
  // failures keep it; commit-stage failures do not.
  const struct {
    const char* name;
    Json failure;
    bool stillEnrolled;
  } cases[] = {
      {"a prepare answer with a storage key that is no key", {{"type", 101}, {"codeBlockSet", {{"pubStorageInitial", "AAAA"}}}},
       true},
      {"a prepare refused by the server", {{"type", 101}, {"httpStatus", 500}, {"json", {{"error", {{"code", 5}}}}}}, true},
      {"a commit refused by the server", {{"type", 102}, {"httpStatus", 500}, {"json", {{"error", {{"code", 5}}}}}}, false},
      {"a commit whose answer is lost", {{"type", 102}, {"lost", true}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an enrolled device with a fresh fixture.
    ASSERT_TRUE(freshDevice(true));
    // An authorization that ends before its commit leaves an earlier pair beside the current one.
    server_->script(Json::array({{{"type", 103}, {"httpStatus", 500}, {"json", {{"error", {{"code", 5}}}}}}}));
    // The authorization's 103 answer is refused, so it ends with 0 and leaves the earlier session
    // pair stored beside the current one.
    ASSERT_EQ(authorize(), 0);
    const Stored enrolled = storedValues();
    // The snapshot must hold the kept session item, or the case would not test that the
    // re-enrollment leaves it in place.
    ASSERT_TRUE(enrolled.at(qor::kQORSecureStorageSkSessionEncryptedKept));

    server_->script(Json::array({c.failure}));
    enrollDevice();
    EXPECT_NE(lastStatus(), 1);
    // The store must be identical to the enrolled snapshot whatever the failure, both after the
    // run and at its report.
    EXPECT_EQ(storedValues(), enrolled) << "the token, identifiers, utility key and key store as they were";
    EXPECT_EQ(atReport_, enrolled);
    // isEnrolled stays true only when the failure came before the commit went out.
    EXPECT_EQ(qor::QOREnrollmentController::isEnrolled(), c.stillEnrolled);
    // authorize gives 1 on a device that is still enrolled, and 52 on one that reports not
    // enrolled.
    EXPECT_EQ(authorize(), c.stillEnrolled ? 1 : 52) << ::testing::PrintToString(refusals());
    // A fresh enrollment recovers in every case, and an authorization then succeeds.
    enrollDevice();
    EXPECT_EQ(lastStatus(), 1) << ::testing::PrintToString(refusals());
    EXPECT_EQ(authorize(), 1) << ::testing::PrintToString(refusals());
  }
}

TEST_F(EnrollmentTest, WithoutAPushTokenNothingIsSentOrWritten) {
  // Clearing the token is the only change from SetUp, so readiness fails on the token alone.
  qor::QOREnrollmentController::updateDeviceToken(std::nullopt);
  EXPECT_FALSE(qor::QOREnrollmentController::isReadyForEnrollment());
  const Stored before = storedValues();
  auto controller = qor::QOREnrollmentController::create();
  // The controller is passed in so that the test can ask it afterwards whether it started.
  enrollDevice(controller);
  // The only report is 56. No request reaches the server, nothing is written, and the controller
  // never counts as started.
  EXPECT_EQ(recorder_->statuses, std::vector<qor::QORStatus>{56});
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_EQ(storedValues(), before);
  EXPECT_FALSE(controller->started());
}

// Nothing of a run is stored before the commit's answer but the mark that its commit is out: the
// requests carry the run's own values, and the answer's switch writes them all, with the token, in
// one keychain transaction that deletes the mark.
TEST_F(EnrollmentTest, ARunStoresNothingUntilTheCommitsAnswerSwitchesToItInOneTransaction) {
  // The first enrollment runs on a device with nothing stored; the re-enrollment runs on one that
  // freshDevice has just enrolled.
  for (bool reEnrollment : {false, true}) {
    SCOPED_TRACE(reEnrollment ? "a re-enrollment" : "a first enrollment");
    ASSERT_TRUE(freshDevice(reEnrollment));
    const Stored before = storedValues();
    // Baselines of reports and requests, so the waits and checks below look only at this run.
    const size_t reported = recorder_->statuses.size();
    const size_t sent = server_->requests().size();
    // What the run writes, operation by operation: a transaction's items show as Save and Delete.
    std::vector<std::pair<platform::KeychainOperation, std::string>> writes;
    std::optional<Stored> whileCommitting;
    // The hook records every operation except CopyMatching, together with its service, and lets
    // each one succeed. Only writes and deletes appear in the list.
    platform::Keychain::shared()->setFailureHook(
        [&](platform::KeychainOperation op, const platform::KeychainQuery& q) {
          if (op != platform::KeychainOperation::CopyMatching) writes.emplace_back(op, q.service.value_or(""));
          return platform::errSecSuccess;
        });
    // The commit's answer is held back 0.3 seconds, which leaves a window in which the commit is
    // out and unanswered.
    server_->script(Json::array({{{"type", 102}, {"delay", 0.3}}}));
    auto controller = qor::QOREnrollmentController::create();
    controller->setDelegate(recorder_);
    controller->start();
    // The wait ends when both of this run's requests have reached the server, or when the run has
    // already reported.
    waitFor([&] { return server_->requests().size() == sent + 2 || recorder_->statuses.size() > reported; });
    // The snapshot is taken while the commit is unanswered. It must equal "before", since the
    // pending mark is not one of the items allKeys() lists.
    whileCommitting = storedValues();
    waitFor([&] { return recorder_->statuses.size() > reported; }, 60);
    // The hook is cleared before any ASSERT can return early, so later operations are neither
    // recorded nor left hooked.
    platform::Keychain::shared()->setFailureHook(nullptr);
    ASSERT_EQ(lastStatus(), 1) << ::testing::PrintToString(refusals());
    EXPECT_EQ(whileCommitting, before) << "the commit is under way and nothing but its mark is stored";

    // The requests carried the run's identifiers, which the switch stored.
    Json requests = server_->requests();
    // The requests of the enrollment made by freshDevice are dropped, leaving this run's prepare
    // and commit.
    requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(sent));
    ASSERT_EQ(requests.size(), 2u) << requests.dump();
    // The prepare and the commit carry the same enrollment id, so the run fixes its id before the
    // first request.
    EXPECT_EQ(requests[0]["header"]["enrollmentId"], requests[1]["header"]["enrollmentId"]);
    EXPECT_EQ(qor::QORCommonData::enrollmentId(), requests[1]["header"]["enrollmentId"].get<std::string>());
    EXPECT_EQ(qor::QORCommonData::externalId(), requests[1]["body"]["externalId"].get<std::string>());
    EXPECT_EQ(qor::QORSecureStorage::stringForKey(qor::kQORSecureStorageDeviceId),
              requests[1]["body"]["deviceId"].get<std::string>());
    // A re-enrollment takes a new enrollment id but keeps the device id that was already stored.
    if (reEnrollment) {
      EXPECT_NE(requests[1]["header"]["enrollmentId"], before.at(qor::kQORSecureStorageEnrollmentId));
      EXPECT_EQ(qor::QORSecureStorage::dataForKey(qor::kQORSecureStorageDeviceId),
                before.at(qor::kQORSecureStorageDeviceId));
    }
    ASSERT_FALSE(writes.empty());
    // The first write saves "enrollmentPending" before the commit goes out, and the last write
    // deletes it as part of the switch.
    EXPECT_EQ(writes.front(), std::pair(platform::KeychainOperation::Save, std::string("enrollmentPending")))
        << "the mark first";
    EXPECT_EQ(writes.back(), std::pair(platform::KeychainOperation::Delete, std::string("enrollmentPending")))
        << "the switch deletes it";
    std::set<std::string> saved;
    // Apart from the first write, every operation must be a Save or Delete inside the switch;
    // anything else is reported with its service.
    for (auto it = std::next(writes.begin()); it != writes.end(); ++it) {
      const auto& [op, service] = *it;
      EXPECT_TRUE(op == platform::KeychainOperation::Save || op == platform::KeychainOperation::Delete)
          << "a write of " << service << " outside the switch's transaction";
      if (op == platform::KeychainOperation::Save) saved.insert(service);
    }
    std::set<std::string> expected = {qor::kQORSecureStorageEnrollmentId, qor::kQORSecureStorageRsaUtilityPrivate,
                                      qor::kQORSecureStorageSensitiveDataEncrypted,
                                      qor::kQORSecureStorageSkSessionEncrypted, qor::kQORSecureStorageSkVTN};
    // Only a first enrollment saves a device id and an external id; a re-enrollment keeps the ones
    // already stored.
    if (!reEnrollment) expected.insert({qor::kQORSecureStorageDeviceId, qor::kQORSecureStorageExternalId});
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(authorize(), 1) << ::testing::PrintToString(refusals());
  }
}

// The switch the keychain refuses, whichever of its items fails: 44, the previous enrollment (or
// none) exactly as it was, and a log line that says why. The server took the commit, so the device
// cannot know which enrollment it holds: not enrolled until it enrolls again.
TEST_F(EnrollmentTest, ASwitchTheKeychainRefusesEndsWith44AndLeavesThePreviousEnrollment) {
  // Each of these items takes a turn as the single Save the keychain refuses, once on a first
  // enrollment and once on a re-enrollment.
  const char* const failing[] = {qor::kQORSecureStorageRsaUtilityPrivate, qor::kQORSecureStorageSkSessionEncrypted,
                                 qor::kQORSecureStorageSkVTN};
  for (bool reEnrollment : {false, true}) {
    for (const char* item : failing) {
      SCOPED_TRACE(std::string(reEnrollment ? "re-enrollment, " : "first enrollment, ") + item);
      ASSERT_TRUE(freshDevice(reEnrollment));
      const Stored before = storedValues();
      platform::Keychain::shared()->setFailureHook(
          [&](platform::KeychainOperation op, const platform::KeychainQuery& q) {
            // Only a Save whose service equals the chosen item fails with errSecNotAvailable;
            // every other operation succeeds.
            const bool refused = op == platform::KeychainOperation::Save && q.service == std::string(item);
            return refused ? platform::errSecNotAvailable : platform::errSecSuccess;
          });
      // The capture holds the log lines written while it exists, so the run's failure line can be
      // looked up afterwards.
      platform::LogCapture log;
      enrollDevice();
      platform::Keychain::shared()->setFailureHook(nullptr);
      EXPECT_EQ(lastStatus(), 44);
      // Even though the other items of the switch were accepted, the store must match "before"
      // exactly.
      EXPECT_EQ(storedValues(), before);
      const auto lines = log.messages();
      // A single line must carry both "could not be stored" and the status text "-25291".
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("could not be stored") != std::string::npos && line.find("status -25291") != std::string::npos;
      })) << ::testing::PrintToString(lines);
      // The server took the commit, so the device reports itself not enrolled and authorize gives
      // 52 until it enrolls again.
      EXPECT_FALSE(qor::QOREnrollmentController::isEnrolled());
      EXPECT_EQ(authorize(), 52) << ::testing::PrintToString(refusals());
      enrollDevice();
      EXPECT_EQ(lastStatus(), 1) << ::testing::PrintToString(refusals());
      EXPECT_EQ(authorize(), 1) << ::testing::PrintToString(refusals());
    }
  }
}

TEST_F(EnrollmentTest, ASecondRunOfTheSameControllerNeverUndoesTheFirst) {
  auto controller = enrollDevice();
  ASSERT_EQ(lastStatus(), 1) << ::testing::PrintToString(refusals());
  // This snapshot is the first run's result, which the failed second run must leave untouched.
  const Stored enrolled = storedValues();
  // The screen starts its controller each time it appears.
  server_->script(Json::array({{{"type", 102}, {"httpStatus", 500}, {"json", {{"error", {{"code", 5}}}}}}}));
  // The same controller runs again with its commit refused, as happens when a screen starts its
  // controller each time it appears.
  enrollDevice(controller);
  EXPECT_EQ(lastStatus(), 0);
  // Both commits reached the server, yet the stored values stay those of the first run.
  EXPECT_EQ(acceptedTypes(), (std::vector<int64_t>{101, 102, 101, 102})) << "the server took the second commit";
  EXPECT_EQ(storedValues(), enrolled);
  // A third run starts afresh: only its own records go into its nonce and its commit.
  enrollDevice(controller);
  EXPECT_EQ(lastStatus(), 1) << ::testing::PrintToString(refusals());
  // The third run stores a new skVTN, which shows that it committed and switched with its own
  // values.
  EXPECT_NE(qor::QORSecureStorage::dataForKey(qor::kQORSecureStorageSkVTN), enrolled.at(qor::kQORSecureStorageSkVTN));
  EXPECT_EQ(authorize(), 1) << ::testing::PrintToString(refusals());
}

TEST_F(EnrollmentTest, AStartDuringARunIsRefusedAndTheRunGoesOn) {
  auto controller = qor::QOREnrollmentController::create();
  controller->setDelegate(recorder_);
  // The prepare's answer is delayed 0.3 seconds, so the second start comes while the first run is
  // still waiting.
  server_->script(Json::array({{{"type", 101}, {"delay", 0.3}}}));
  controller->start();
  // The second start reports 60 at once, inside the call, before the test waits for anything.
  controller->start();
  EXPECT_EQ(recorder_->statuses, std::vector<qor::QORStatus>{60});
  // The run under way already has its own enrollment id, and the refused start did not replace it.
  const auto enrollmentId = controller->enrollmentId();
  EXPECT_TRUE(isUuidText(enrollmentId)) << "the run under way keeps its own";
  waitFor([&] { return recorder_->statuses.size() == 2; }, 60);
  EXPECT_EQ(recorder_->statuses, (std::vector<qor::QORStatus>{60, 1})) << ::testing::PrintToString(refusals());
  // The id the run stored is the one it had when the second start was refused.
  EXPECT_EQ(qor::QORCommonData::enrollmentId(), enrollmentId);
}

TEST_F(EnrollmentTest, ACodeBlockWithoutASeedStillGivesTheNonceTheServerExpects) {
  // The seed is removed from the prepare's code block. The run must still report 1, so the nonce
  // it derives still matches the server's check.
  server_->script(Json::array({{{"type", 101}, {"codeBlockRemove", {"seed"}}}}));
  enrollDevice();
  EXPECT_EQ(recorder_->statuses, std::vector<qor::QORStatus>{1}) << ::testing::PrintToString(refusals());
}

// The commit body carries exactly its seven members or is not sent at all.
TEST(EnrollmentMessagesTest, TheCommitBodyHoldsAllSevenMembersOrNone) {
  // One key pair serves as both pubClient and pubVerification, so both members are expected to
  // hold the same base64 key bytes.
  auto keys = qor::QORCryptUtilsAsymmetric::generateKeyPair();
  auto record = qor::QORSessionArtifact::create(1104);
  // A record created with no value, which the case name calls a record without a dictionary; one
  // such record stops the body from being built.
  auto recordWithoutDictionary = qor::QORSessionArtifact::create(std::nullopt);
  const struct {
    const char* name;
    bool pushToken, externalId, deviceId, withKeys;
    std::vector<std::shared_ptr<qor::QORSessionArtifact>> records;
    bool sent;
  } cases[] = {
      {"everything", true, true, true, true, {record}, true},
      {"no records", true, true, true, true, {}, true},
      {"no push token stored", false, true, true, true, {record}, false},
      {"no external identifier", true, false, true, true, {record}, false},
      {"no device identifier", true, true, false, true, {record}, false},
      {"no key pairs", true, true, true, false, {record}, false},
      {"a record without a dictionary", true, true, true, true, {record, recordWithoutDictionary}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new in-memory keychain, so a push token stored by an earlier case is gone.
    platform::Keychain::setShared(platform::Keychain::inMemory());
    // The push token is not an argument of the body; the body reads it from storage, so it is
    // stored only when the case wants it.
    if (c.pushToken) qor::QORCommonData::setAppPNS(std::string("token"));
    // Without keys both public keys are null, which alone makes requestDictionary() return
    // nothing.
    auto key = c.withKeys ? keys->publicKey() : nullptr;
    auto body = qor::QORCommitEnrollmentRequestData::create(
        platform::Bytes(16, 3), key, key, c.records, c.deviceId ? std::optional<std::string>("device") : std::nullopt,
        c.externalId ? std::optional<std::string>("external") : std::nullopt);
    const auto dictionary = body->requestDictionary();
    // The dictionary exists exactly when every required input is there; the first failing case
    // shows that no partial body is produced.
    ASSERT_EQ(dictionary.has_value(), c.sent);
    if (!c.sent) continue;
    // Exactly seven members. An empty record list still sends an empty "artifacts" array, as the
    // "no records" case expects.
    EXPECT_EQ(dictionary->size(), 7u);
    EXPECT_EQ(dictionary->at("nonceQOR"), platform::base64Encode(platform::Bytes(16, 3)));
    EXPECT_EQ(dictionary->at("appPNS"), "token");
    EXPECT_EQ(dictionary->at("externalId"), "external");
    EXPECT_EQ(dictionary->at("deviceId"), "device");
    EXPECT_EQ(dictionary->at("pubClient"), platform::base64Encode(*qortest::keyBytes(keys->publicKey())));
    EXPECT_EQ(dictionary->at("pubVerification"), platform::base64Encode(*qortest::keyBytes(keys->publicKey())));
    EXPECT_EQ(dictionary->at("artifacts").size(), c.records.size());
  }
}

// The token update forgets an enrollment exactly when an enrolled device gets another token.
TEST(EnrollmentTokenTest, ATokenChangeOnAnEnrolledDeviceForgetsExactlyTheEnrollment) {
  // These names are compared by value with the keys from allKeys(); any item not named here must
  // keep its value when the enrollment is forgotten.
  const std::set<std::string> forgotten = {"host",      "webSocketHost", "pubVtnBase64",
                                           "installationId", "enrollmentId", "skVTN",
                                           "publicQor", "privateQor",    "utilityPrivateKey"};
  const struct {
    const char* name;
    bool enrolled;
    std::optional<std::string> storedToken;
    std::optional<std::string> newToken;
    bool resets;
  } cases[] = {
      {"enrolled, same token", true, "t1", "t1", false},
      {"enrolled, other token", true, "t1", "t2", true},
      {"enrolled, no token given", true, "t1", std::nullopt, true},
      {"enrolled, none stored", true, std::nullopt, "t1", true},
      {"not enrolled, other token", false, "t1", "t2", false},
      {"not enrolled, no token given", false, "t1", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Keychain::setShared(platform::Keychain::inMemory());
    // Every item gets a distinct value ("value of " followed by its key), so any deletion or
    // overwrite shows up in the comparison.
    for (const auto& key : allKeys()) qor::QORSecureStorage::setString("value of " + key, key);
    // The HTTP headers are then written in their JSON form, and must survive a reset like every
    // item not in the forgotten set.
    qor::QORCommonData::setHttpHeaders(Json{{"X-Bank", "1"}});
    qor::QORCommonData::setAppPNS(c.storedToken);
    // Clearing skVTN is what makes a case "not enrolled"; all other items are still present.
    if (!c.enrolled) qor::QORCommonData::setSkVTN(std::nullopt);
    const Stored before = storedValues();

    qor::QOREnrollmentController::updateDeviceToken(c.newToken);

    const Stored after = storedValues();
    for (const auto& key : allKeys()) {
      SCOPED_TRACE(key);
      // The push token always becomes the new one, or becomes absent when none is given.
      if (key == qor::kQORSecureStorageAppPNS) {
        EXPECT_EQ(qor::QORCommonData::appPNS(), c.newToken);
      } else if (c.resets && forgotten.count(key)) {
        EXPECT_FALSE(after.at(key));
      } else {
        EXPECT_EQ(after.at(key), before.at(key));
      }
    }
    // Readiness follows the new token alone. After a reset the device is ready to enroll again as
    // soon as it has a token.
    EXPECT_EQ(qor::QOREnrollmentController::isReadyForEnrollment(), c.newToken.has_value());
    EXPECT_EQ(qor::QOREnrollmentController::isEnrolled(), c.enrolled && !c.resets);
  }
}

}  // namespace
}  // namespace qortest
