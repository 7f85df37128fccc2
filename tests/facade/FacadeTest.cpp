// The facade against the reference server: enrollment through its entry (shown, unseen, with nowhere
// to show it), the readiness queries, the token and reset, data the server sealed for the device,
// the tenant operations and their table of running controllers, the device-information report, the
// cross-platform module's set-up and the life-cycle hooks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <set>
#include <thread>

#include "qor/KivAbstractCore/FlutterEngineDependency.h"
#include "qor/KivAbstractCore/LocalStorageCustomFontConfig.h"
#include "qor/common/storage/QORCommonData.h"
#include "qor/common/storage/QORSecureStorage.h"
#include "qor/platform/Base64.h"
#include "qor/platform/SystemLog.h"
#include "qor/platform/keychain/Keychain.h"
#include "qor/platform/ui/Application.h"
#include "qor/platform/ui/Interaction.h"
#include "qor/platform/ui/TransitionLog.h"
#include "qor/platform/ui/Window.h"
#include "qor/sdk/QOR.h"
#include "qor/sdk/enrollment/QOREnrollmentController.h"
#include "qor/sdk/enrollment/QOREnrollmentViewControllerFactory.h"
#include "tests/actions/ActionsTestSupport.h"
#include "tests/support/ScriptedKivApi.h"
#include "tests/support/TestSupport.h"
#include "qor/ui/confirm/QORCommitAuthViewController.h"
#include "qor/ui/pin/QORPinViewController.h"

namespace qortest {
namespace {

using platform::Json;
using qor::QORModule;
using qor::QORStatus;
using Kind = platform::TransitionRecord::Kind;

// The same id is passed to every enrollment and used as the key into the server's state, for
// example under "enrolled" and "deviceInfo".
constexpr const char* kInstallationId = "device-1";

// What a tenant completion reported: link and update hand over a tenant, unlink an identifier.
struct Heard {
  std::vector<QORStatus> statuses;
  std::shared_ptr<qor::QORTenant> tenant;
  std::optional<int64_t> tenantId;
};

class FacadeTest : public ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    // The facade stores these itself.
    qor::QORCommonData::setHost(std::nullopt);
    qor::QORCommonData::setPubVtnBase64(std::nullopt);
    qor::QORCommonData::setInstallationId(std::nullopt);
    // The table of running tenant controllers is emptied before and after each test, so no
    // controller from one test survives into the next.
    QORModule::setTenantControllers({});
  }

  void TearDown() override {
    QORModule::setTenantControllers({});
    ActionsTest::TearDown();
  }

  // The main queue runs until the condition holds or the given seconds pass, so completions posted
  // to it are delivered during the wait.
  static void waitFor(const std::function<bool()>& done, double seconds = 30) {
    platform::MainQueue::shared()->runUntil(done, platform::seconds(seconds));
  }
  // Runs the main queue a little longer, to catch a late second report.
  static void linger() { platform::MainQueue::shared()->runFor(platform::seconds(0.2)); }

  // All statuses are returned: the wait ends on the first one, and the extra 0.2 seconds of linger
  // catch a second report that would make the vector longer.
  std::vector<QORStatus> enroll(bool invisibly, std::shared_ptr<qor::ResourceProvider> provider = nullptr) {
    std::vector<QORStatus> statuses;
    QORModule::startEnrollmentWithHost(server_->host(), invisibly, std::string(kInstallationId), std::move(provider),
                                       server_->pubVtnBase64(), [&](QORStatus s) { statuses.push_back(s); });
    waitFor([&] { return !statuses.empty(); }, 60);
    linger();
    return statuses;
  }

  void enrollDevice() {
    QORModule::updateDeviceToken(std::string("push-1"));
    // An ASSERT failure here ends only this helper; the calling test carries on and fails its
    // later checks.
    ASSERT_EQ(enroll(true), std::vector<QORStatus>{1});
  }

  std::vector<int64_t> sentTypes() {
    std::vector<int64_t> types;
    // A request without a header type is listed as -1.
    for (const auto& request : server_->requests()) types.push_back(request["header"].value("type", int64_t{-1}));
    return types;
  }

  void offerTenant(const std::string& code, int64_t tenantId) {
    // The server offers a tenant under this linking code, with a name and a theme colour the
    // tenant tests check later.
    ASSERT_EQ(server_->command({{"cmd", "offerTenant"}, {"linkingCode", code}, {"tenantId", tenantId},
                                {"tenantName", "Bank B"}, {"theme", {{"screenBackgroundColor", "#112233"}}}})
                  .value("ok", false),
              true);
  }

  // The same tenant keyed by the string "42" and by the number 42 counts as two different entries.
  static bool hasEntry(const QORModule::TenantKey& key) { return QORModule::tenantControllers().count(key) > 0; }
};

// ---------------------------------------------------------------------------------------------
// Readiness, token and reset

TEST_F(FacadeTest, ReadinessQueriesFollowTheStoredTokens) {
  const struct {
    const char* name;
    std::optional<std::string> pushToken;
    std::optional<std::string> enrollmentToken;
    bool readyForEnrollment;
    bool enrolled;
  } cases[] = {
      {"nothing stored", std::nullopt, std::nullopt, false, false},
      {"a push token", "push-1", std::nullopt, true, false},
      {"both tokens", "push-1", "skVTN-1", true, true},
      {"an enrollment token alone", std::nullopt, "skVTN-1", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both tokens are written directly into storage, so the queries below can only read what is
    // stored.
    qor::QORCommonData::setAppPNS(c.pushToken);
    qor::QORCommonData::setSkVTN(c.enrollmentToken);
    EXPECT_EQ(QORModule::isReadyForEnrollment(), c.readyForEnrollment);
    EXPECT_EQ(QORModule::isEnrolled(), c.enrolled);
    // In every case readiness for authorization equals being enrolled, which follows skVTN alone.
    EXPECT_EQ(QORModule::isReadyForAuthorization(), QORModule::isEnrolled());
  }
}

TEST_F(FacadeTest, ADifferentPushTokenForgetsTheEnrollmentTheSameOneKeepsIt) {
  const struct {
    const char* name;
    bool enrolled;
    std::optional<std::string> token;
    bool enrolledAfter;
  } cases[] = {
      {"enrolled, the same token", true, "push-1", true},
      {"enrolled, another token", true, "push-2", false},
      {"enrolled, no token", true, std::nullopt, false},
      {"not enrolled, another token", false, "push-2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The host is stored so that a forgotten enrollment can be seen by its absence.
    qor::QORCommonData::setHost(server_->host());
    qor::QORCommonData::setAppPNS(std::string("push-1"));
    qor::QORCommonData::setSkVTN(c.enrolled ? std::optional<std::string>("skVTN-1") : std::nullopt);
    // The device id is stored as "DEVICE-1" and must survive every case.
    qor::QORSecureStorage::setString(std::string("DEVICE-1"), qor::kQORSecureStorageDeviceId);

    QORModule::updateDeviceToken(c.token);
    EXPECT_EQ(QORModule::isEnrolled(), c.enrolledAfter);
    EXPECT_EQ(qor::QORCommonData::appPNS(), c.token);
    EXPECT_EQ(QORModule::isReadyForEnrollment(), c.token.has_value());
    // A forgotten enrollment takes its server address with it; the device keeps its identifier.
    const bool forgotten = c.enrolled && !c.enrolledAfter;
    EXPECT_EQ(qor::QORCommonData::host().has_value(), !forgotten);
    EXPECT_EQ(qor::QORSecureStorage::stringForKey(qor::kQORSecureStorageDeviceId), "DEVICE-1");
  }
}

TEST_F(FacadeTest, ResetForgetsARealEnrollmentAndItsUtilityKeyButKeepsTheDevice) {
  enrollDevice();
  ASSERT_TRUE(QORModule::isEnrolled());
  const auto deviceId = qor::QORSecureStorage::stringForKey(qor::kQORSecureStorageDeviceId);
  const auto externalId = qor::QORCommonData::externalId();
  const auto keyStore = qor::QORCommonData::sensitiveDataEncrypted();
  // All three values must exist, or the checks after the reset would compare empty values.
  ASSERT_TRUE(deviceId && externalId && keyStore);

  QORModule::reset();
  EXPECT_FALSE(QORModule::isEnrolled());
  EXPECT_FALSE(QORModule::isReadyForAuthorization());
  // After reset the device is neither enrolled nor ready to enroll. Since readiness follows the
  // push token, the reset leaves no token stored.
  EXPECT_FALSE(QORModule::isReadyForEnrollment());
  EXPECT_FALSE(qor::QORSecureStorage::dataForKey(qor::kQORSecureStorageRsaUtilityPrivate));
  EXPECT_FALSE(qor::QORCommonData::host());
  // The device id, external id and encrypted key store all survive the reset.
  EXPECT_EQ(qor::QORSecureStorage::stringForKey(qor::kQORSecureStorageDeviceId), deviceId);
  EXPECT_EQ(qor::QORCommonData::externalId(), externalId);
  EXPECT_EQ(qor::QORCommonData::sensitiveDataEncrypted(), keyStore);

  // The same device enrolls again, under its own identifiers.
  server_->reset();
  enrollDevice();
  EXPECT_TRUE(QORModule::isEnrolled());
  // The server enrolls the same device id again, so the device keeps its identity across the
  // reset.
  EXPECT_EQ(server_->command({{"cmd", "state"}})["enrolled"][kInstallationId]["facts"]["deviceId"], *deviceId);
}

// ---------------------------------------------------------------------------------------------
// Data sealed for the device

TEST_F(FacadeTest, DataTheServerSealedForTheUtilityKeyOpens) {
  enrollDevice();
  const std::string secret = "one-time code 493817";
  // The server seals the base64 of the secret for this installation, using the utility key the
  // enrollment sent.
  const Json sealed = server_->command(
      {{"cmd", "sealForDevice"}, {"installationId", kInstallationId}, {"data", platform::base64Encode(platform::bytesFromString(secret))}});
  ASSERT_EQ(sealed.value("ok", false), true) << sealed.dump();
  const auto data = platform::base64Decode(sealed["sealed"].get<std::string>());
  ASSERT_TRUE(data);
  EXPECT_EQ(QORModule::decryptData(*data), platform::bytesFromString(secret));

  // A missing input, an empty one and one truncated by a single byte must all give nullopt rather
  // than partial bytes.
  const struct {
    const char* name;
    platform::OptBytes data;
  } failures[] = {
      {"nil", std::nullopt},
      {"empty", platform::Bytes{}},
      {"one byte short", platform::Bytes(data->begin(), data->end() - 1)},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(QORModule::decryptData(f.data), std::nullopt);
  }

  // Garbage bytes in the utility key's slot make decryption fail instead of producing output.
  qor::QORSecureStorage::setData(platform::bytesFromString("not a key"), qor::kQORSecureStorageRsaUtilityPrivate);
  EXPECT_EQ(QORModule::decryptData(*data), std::nullopt) << "a stored key that is no key";
  // After reset the utility key is gone, so the same sealed data no longer opens.
  QORModule::reset();
  EXPECT_EQ(QORModule::decryptData(*data), std::nullopt) << "no key stored";
}

// ---------------------------------------------------------------------------------------------
// The enrollment entry

TEST_F(FacadeTest, AVisibleEnrollmentIsShownOverTheTopControllerAndClosesBeforeItsCompletion) {
  // The headless window provides a root screen, and the recorder logs each present and dismiss.
  platform::HeadlessWindow screen;
  platform::TransitionRecorder recorder;
  QORModule::updateDeviceToken(std::string("push-1"));
  std::vector<QORStatus> statuses;
  std::vector<bool> stillShown;
  // The second argument, false, asks for a visible enrollment.
  QORModule::startEnrollmentWithHost(server_->host(), false, std::string(kInstallationId), nullptr,
                                     server_->pubVtnBase64(), [&](QORStatus s) {
                                       statuses.push_back(s);
                                       auto top = platform::topPresentedViewController();
                                       // The completion records whether the enrollment screen is
                                       // still on top and not being dismissed when it runs.
                                       stillShown.push_back(top && !top->isBeingDismissed() &&
                                                            top->className() == "QOREnrollmentViewController");
                                     });
  // No transition happens inside the call; the screen appears only on a later turn of the main
  // queue.
  EXPECT_TRUE(recorder.records().empty()) << "shown on a later turn of the main queue";
  // The host, installation id and server key are stored inside the call itself, before anything is
  // shown.
  EXPECT_EQ(qor::QORCommonData::host(), server_->host());
  EXPECT_EQ(qor::QORCommonData::installationId(), kInstallationId);
  EXPECT_EQ(qor::QORCommonData::pubVtnBase64(), server_->pubVtnBase64());

  waitFor([&] { return !statuses.empty(); }, 60);
  ASSERT_TRUE(screen.settle());
  linger();
  EXPECT_EQ(statuses, std::vector<QORStatus>{1});
  // {false} means the screen was already leaving or gone when the completion ran.
  EXPECT_EQ(stillShown, std::vector<bool>{false});
  EXPECT_TRUE(QORModule::isEnrolled());
  EXPECT_EQ(sentTypes(), (std::vector<int64_t>{101, 102}));
  const auto records = recorder.records();
  // Exactly one unanimated present of the enrollment screen over the root, then one unanimated
  // dismiss, after which the root is on top again.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (platform::TransitionRecord{Kind::present, "UIViewController", "QOREnrollmentViewController", false, ""}));
  EXPECT_EQ(records[1].kind, Kind::dismiss);
  EXPECT_FALSE(records[1].animated);
  EXPECT_EQ(platform::topPresentedViewController(), screen.root());
}

// As the example host app does: it authorizes as soon as the enrollment's completion has run, while
// the enrollment screen is still leaving. Nothing is dismissed twice or refused, and the run reaches
// its screen.
TEST_F(FacadeTest, AnAuthorizationStartedWhileTheEnrollmentScreenLeavesRefusesNoDismissal) {
  platform::HeadlessWindow screen;
  platform::TransitionRecorder recorder;
  platform::LogCapture log;
  QORModule::updateDeviceToken(std::string("push-1"));
  std::vector<QORStatus> enrolled;
  std::vector<QORStatus> authorized;
  QORModule::startEnrollmentWithHost(server_->host(), false, std::string(kInstallationId), nullptr,
                                     server_->pubVtnBase64(), [&](QORStatus s) {
                                       enrolled.push_back(s);
                                       // The authorization starts from inside the enrollment's
                                       // completion, while the enrollment screen is still leaving.
                                       QORModule::startAuthorizationWithTheme(
                                           qor::QORTheme::create("Bank"), 4711, nullptr, nullptr,
                                           [&](bool, QORStatus status, std::shared_ptr<qor::TransactionInfo>) {
                                             authorized.push_back(status);
                                           });
                                     });
  // The wait ends once the authorization's confirm screen is on top, which shows that it was
  // presented despite the departing screen.
  waitFor([] { return std::dynamic_pointer_cast<qor::QORCommitAuthViewController>(platform::topPresentedViewController()) != nullptr; },
          60);
  ASSERT_TRUE(screen.settle());
  EXPECT_EQ(enrolled, std::vector<QORStatus>{1});
  EXPECT_TRUE(std::dynamic_pointer_cast<qor::QORCommitAuthViewController>(platform::topPresentedViewController()));
  for (const auto& refusal : recorder.refusals()) {
    // rfind with position 0 tests whether the reason starts with "Attempt to dismiss"; no refusal
    // may start that way.
    EXPECT_NE(refusal.reason.rfind("Attempt to dismiss", 0), 0u) << refusal.reason;
  }
  for (const auto& line : log.messages()) EXPECT_EQ(line.find("Attempt to dismiss"), std::string::npos) << line;
  // Clearing the UI manager ends the authorization still waiting on its screen; the test expects
  // it to report 44.
  QORModule::setUiManager(nullptr);
  waitFor([&] { return !authorized.empty(); });
  EXPECT_EQ(authorized, std::vector<QORStatus>{44});
  linger();
}

TEST_F(FacadeTest, AnInvisibleEnrollmentIsNeverShown) {
  platform::HeadlessWindow screen;
  platform::TransitionRecorder recorder;
  QORModule::updateDeviceToken(std::string("push-1"));
  EXPECT_EQ(enroll(true), std::vector<QORStatus>{1});
  EXPECT_TRUE(QORModule::isEnrolled());
  // An invisible enrollment records no transition at all.
  EXPECT_TRUE(recorder.records().empty());
}

// Child: the app on a keychain it cannot write: the token and the enrollment's values are refused,
// the enrollment completes with 44 on a later turn, and the log says where and why. Arguments: the
// keychain file, the error the system gives for it, "drop" to run as a user without privileges
// (root writes any file). 0 when all of that holds.
QORTEST_CHILD(enrollOnUnwritableKeychain) {
  // setgid comes before setuid because once the user id is dropped the process may no longer
  // change its group. Exit code 2 means the switch failed.
  constexpr uid_t kUnprivileged = 54321;
  if (args.at(2) == "drop" && (::setgid(kUnprivileged) != 0 || ::setuid(kUnprivileged) != 0)) return 2;
  const std::string& path = args.at(0);
  platform::LogCapture log;
  // The shared keychain is the file at the given path, which the parent made impossible to write.
  platform::Keychain::setShared(platform::Keychain::openFile(path));
  QORModule::updateDeviceToken(std::string("push-1"));
  std::vector<QORStatus> statuses;
  // The host and server key are never used, since the run must end with 44 before it sends
  // anything.
  QORModule::startEnrollmentWithHost(std::string("https://127.0.0.1:1"), true, std::string(kInstallationId), nullptr,
                                     std::string("AAAA"), [&](QORStatus s) { statuses.push_back(s); });
  // A completion inside the call fails with 3; the status must arrive on a later turn of the main
  // queue.
  if (!statuses.empty()) return 3;  // inside the call
  // The main queue runs up to 10 seconds for the report, then 0.1 seconds more so a second report
  // would show.
  platform::MainQueue::shared()->runUntil([&] { return !statuses.empty(); }, platform::seconds(10));
  platform::MainQueue::shared()->runFor(platform::seconds(0.1));
  if (statuses != std::vector<QORStatus>{44}) return 4;
  const auto lines = log.messages();
  // A check passes when one single line contains every part, not when the parts are spread over
  // several lines.
  auto logged = [&](std::initializer_list<std::string> parts) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return std::all_of(parts.begin(), parts.end(),
                         [&](const std::string& part) { return line.find(part) != std::string::npos; });
    });
  };
  // The keychain's line must name the path and the system's error text; the facade's line must
  // name the path and status 44.
  if (!logged({path, args.at(1)})) return 5;                   // the keychain's own line
  if (!logged({"QORModule", path, "status 44"})) return 6;     // the facade's
  if (!logged({"push token could not be stored"})) return 7;  // the token's update
  return 0;
}

TEST_F(FacadeTest, AnEnrollmentOnAKeychainThatCannotBeWrittenEndsWith44AndSaysWhy) {
  qortest::TempDir dir;
  const std::string file = (dir.path() / "keychain.sqlite").string();
  {
    // A real keychain file with one item is created. The inner scope closes it before its
    // permissions change.
    auto keychain = platform::Keychain::openFile(file);
    ASSERT_EQ(keychain->add({"s", "a", false, std::nullopt, std::nullopt, platform::bytesFromString("x")}), 0);
  }
  // Mode 0400 makes the file read-only for its owner.
  ASSERT_EQ(::chmod(file.c_str(), 0400), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    // As root the child drops to user 54321, so the file and folder are handed to that user. Root
    // itself would write the file despite its mode.
    for (const std::string& owned : {dir.path().string(), file}) ASSERT_EQ(::chown(owned.c_str(), 54321, 54321), 0);
  }
  const struct {
    const char* name;
    std::string path;
    const char* error;
    bool drop;
  } cases[] = {
      {"a path that is a folder", dir.path().string(), "Is a directory", false},
      {"a read-only file", file, "Permission denied", root},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto child = spawnTestChild("enrollOnUnwritableKeychain", {c.path, c.error, c.drop ? "drop" : "stay"});
    // Each exit code names the check that failed, as the message lists.
    EXPECT_EQ(child.wait(), 0) << "2: no other user, 3: completed inside the call, 4: not 44, 5-7: a log line missing";
  }
  // The reference server received nothing from either child.
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(FacadeTest, AVisibleEnrollmentWithNowhereToBeShownCompletesWith44AndSendsNothing) {
  QORModule::updateDeviceToken(std::string("push-1"));
  const struct {
    const char* name;
    bool window;
  } cases[] = {{"no key window", false}, {"a key window without a root", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<platform::Window> window;
    if (c.window) {
      // A key window that has no root controller, as the second case needs.
      window = std::make_shared<platform::Window>();
      window->makeKeyAndVisible();
    }
    EXPECT_EQ(enroll(false), std::vector<QORStatus>{44});
    // The window is hidden after its case, so it does not linger as the key window.
    if (window) window->setHidden(true);
  }
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_FALSE(QORModule::isEnrolled());
}

TEST_F(FacadeTest, AVisibleEnrollmentRefusedDuringAnotherTransitionIsShownOnALaterTry) {
  platform::HeadlessWindow screen;
  platform::TransitionRecorder recorder;
  QORModule::updateDeviceToken(std::string("push-1"));
  // The app is busy presenting a screen of its own, animated, when the enrollment's turn comes.
  screen.root()->presentViewController(std::make_shared<platform::ViewController>(), true);
  EXPECT_EQ(enroll(false), std::vector<QORStatus>{1});
  EXPECT_TRUE(QORModule::isEnrolled());
  // The first refusal targets the enrollment screen, and a later present of that screen shows the
  // retry succeeded.
  ASSERT_FALSE(recorder.refusals().empty());
  EXPECT_EQ(recorder.refusals()[0].to, "QOREnrollmentViewController");
  bool presented = false;
  for (const auto& r : recorder.records()) {
    presented = presented || (r.kind == Kind::present && r.to == "QOREnrollmentViewController");
  }
  EXPECT_TRUE(presented) << "over the app's screen, once its transition ended";
}

TEST_F(FacadeTest, TheEnrollmentScreenOwnsANewControllerThatReportsToItAndShowsTheProvidersTexts) {
  auto provider = qor::DefaultResourceProvider::create();
  provider->setEnrollmentTitleText(platform::AttributedString("Bind this phone"));
  provider->setEnrollmentDescriptionText(platform::AttributedString("It becomes your key"));
  std::vector<QORStatus> statuses;
  // The factory builds a screen with a completion that receives the statuses the screen passes on.
  auto screen = qor::QOREnrollmentViewControllerFactory::controllerWithResourceProvider(
      provider, [&](QORStatus s) { statuses.push_back(s); });
  ASSERT_TRUE(screen);
  auto controller = std::dynamic_pointer_cast<qor::QOREnrollmentController>(screen->enrollmentController());
  ASSERT_TRUE(controller);
  // The screen's controller reports to the screen, which holds it as delegate.
  EXPECT_EQ(controller->delegate().lock(), screen);
  EXPECT_EQ(screen->enrollmentInitData()->bindingDeviceTitle()->string(), "Bind this phone");
  EXPECT_EQ(screen->enrollmentInitData()->bindingDeviceDescription()->string(), "It becomes your key");
  // A second screen without a provider gets a controller of its own and no title text.
  auto another = qor::QOREnrollmentViewControllerFactory::controllerWithResourceProvider(nullptr, {});
  ASSERT_TRUE(another);
  EXPECT_NE(another->enrollmentController(), screen->enrollmentController());
  EXPECT_FALSE(another->enrollmentInitData()->bindingDeviceTitle());

  // No push token: the controller tells the screen, which hands the status on.
  screen->startInvisibly();
  EXPECT_EQ(statuses, std::vector<QORStatus>{56});
}

// ---------------------------------------------------------------------------------------------
// Tenants

TEST_F(FacadeTest, EachTenantControllerIsKeptUnderItsKeyUntilItsOwnCompletion) {
  enrollDevice();
  offerTenant("CODE-1", 42);
  Heard linked, updated, unlinked;
  bool entryGoneAtCompletion = false;
  // The completion records whether the table entry is already gone when the completion runs.
  QORModule::linkTenantWithLinkingCode(std::string("CODE-1"), [&](QORStatus s, auto tenant) {
    entryGoneAtCompletion = !hasEntry(std::string("CODE-1"));
    linked.statuses.push_back(s);
    linked.tenant = tenant;
  });
  ASSERT_TRUE(hasEntry(std::string("CODE-1")));
  // The running controller is held only weakly. Once the run is over it expires, so the table held
  // the last reference.
  std::weak_ptr<qor::QORBaseClientActionController> running = QORModule::tenantControllers().at(std::string("CODE-1"));
  waitFor([&] { return !linked.statuses.empty(); });
  linger();
  EXPECT_EQ(linked.statuses, std::vector<QORStatus>{1});
  EXPECT_TRUE(entryGoneAtCompletion);
  EXPECT_TRUE(running.expired());
  EXPECT_EQ(linked.tenant->tenantId(), 42);
  EXPECT_EQ(linked.tenant->name(), "Bank B");

  // The update is keyed by the number 42, not by the linking code used for the link.
  QORModule::updateTenantWithTenantId(42, [&](QORStatus s, auto tenant) {
    updated.statuses.push_back(s);
    updated.tenant = tenant;
  });
  EXPECT_TRUE(hasEntry(int64_t{42}));
  EXPECT_FALSE(hasEntry(std::string("42"))) << "a linking code and an identifier are different keys";
  waitFor([&] { return !updated.statuses.empty(); });
  QORModule::unlinkTenantWithTenantId(42, [&](QORStatus s, auto id) {
    unlinked.statuses.push_back(s);
    unlinked.tenantId = id;
  });
  waitFor([&] { return !unlinked.statuses.empty(); });
  linger();
  EXPECT_EQ(updated.statuses, std::vector<QORStatus>{1});
  // The theme colour is the #112233 that the tenant was offered with, as RGB fractions 0x11/255,
  // 0x22/255 and 0x33/255.
  EXPECT_EQ(updated.tenant->theme()->getColorForKey(qor::QORThemeScreenBackgroundColorKey),
            platform::Color::colorWithRed(0x11 / 255.0, 0x22 / 255.0, 0x33 / 255.0, 1.0));
  EXPECT_EQ(unlinked.statuses, std::vector<QORStatus>{1});
  EXPECT_EQ(unlinked.tenantId, 42);
  EXPECT_TRUE(QORModule::tenantControllers().empty());
  // Enrollment (101, 102), then link, update and unlink, in that order (201, 202, 202, 203).
  EXPECT_EQ(sentTypes(), (std::vector<int64_t>{101, 102, 201, 202, 202, 203}));
}

// Two updates of one tenant at once: the later one takes the key, but the earlier one runs on to its
// own completion, and neither completion takes out the other's entry.
TEST_F(FacadeTest, ASecondOperationUnderTheSameKeyLetsTheFirstFinish) {
  enrollDevice();
  offerTenant("CODE-1", 42);
  Heard link;
  QORModule::linkTenantWithLinkingCode(std::string("CODE-1"), [&](QORStatus s, auto) { link.statuses.push_back(s); });
  waitFor([&] { return !link.statuses.empty(); });
  ASSERT_EQ(link.statuses, std::vector<QORStatus>{1});

  const struct {
    const char* name;
    double firstDelay;
    double secondDelay;
  } cases[] = {
      {"the later one finishes first", 1.0, 0.0},
      {"the earlier one finishes first", 0.5, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The two 202 answers are delayed in order. The first update's request gets firstDelay,
    // because the second starts only after the server holds the first.
    server_->script({{{"type", 202}, {"delay", c.firstDelay}}, {{"type", 202}, {"delay", c.secondDelay}}});
    const size_t before = server_->requests().size();
    std::vector<std::string> order;
    std::vector<bool> laterStillHeld;
    // The completions capture this pointer by reference, so they see the later controller once the
    // test has set it after the second call.
    std::shared_ptr<qor::QORBaseClientActionController> second;
    // Each completion records its name with its status, and whether the table's entry for 42 is
    // still the later controller.
    auto heard = [&](const char* which) {
      return [&, which](QORStatus s, auto) {
        order.push_back(std::string(which) + ":" + std::to_string(s));
        const auto table = QORModule::tenantControllers();
        const auto it = table.find(int64_t{42});
        laterStillHeld.push_back(it != table.end() && it->second == second);
      };
    };
    QORModule::updateTenantWithTenantId(42, heard("first"));
    // The second starts once the server holds the first's request.
    waitFor([&] { return server_->requests().size() > before; });
    QORModule::updateTenantWithTenantId(42, heard("second"));
    // The second call replaced the entry for 42, so the table now holds the later controller.
    second = QORModule::tenantControllers().at(int64_t{42});
    waitFor([&] { return order.size() == 2; });
    linger();
    // With delays 1.0 and 0.0 the later update finishes first, and its completion already finds
    // its own entry removed, giving {false, false}. With 0.5 and 1.5 the earlier one finishes
    // while the later still holds the key, giving {true, false}.
    const bool laterFirst = c.secondDelay < c.firstDelay;
    EXPECT_EQ(order, laterFirst ? (std::vector<std::string>{"second:1", "first:1"})
                                : (std::vector<std::string>{"first:1", "second:1"}));
    // At the earlier one's completion the later one still holds the key exactly while it runs.
    EXPECT_EQ(laterStillHeld, laterFirst ? (std::vector<bool>{false, false}) : (std::vector<bool>{true, false}));
    EXPECT_TRUE(QORModule::tenantControllers().empty());
    // Once the test drops its own reference the controller is destroyed, so nothing else kept it
    // alive.
    std::weak_ptr<qor::QORBaseClientActionController> weakSecond = second;
    second.reset();
    EXPECT_TRUE(weakSecond.expired());
  }
}

// A controller that is not ready reports at once, inside the call; the facade's own refusal (no key)
// comes on a later turn of the main queue.
TEST_F(FacadeTest, TenantOperationsThatCannotRunCompleteOnceAndLeaveNoEntry) {
  const struct {
    const char* name;
    std::function<void(Heard&)> start;
    QORStatus status;
    // Whether the single report comes inside the call itself or only on a later turn of the main
    // queue.
    bool insideTheCall;
  } cases[] = {
      {"link without a linking code",
       [](Heard& h) {
         QORModule::linkTenantWithLinkingCode(std::nullopt, [&h](QORStatus s, auto t) {
           h.statuses.push_back(s);
           h.tenant = t;
         });
       },
       44, false},
      {"update without an identifier",
       [](Heard& h) {
         QORModule::updateTenantWithTenantId(std::nullopt, [&h](QORStatus s, auto t) {
           h.statuses.push_back(s);
           h.tenant = t;
         });
       },
       44, false},
      {"unlink without an identifier",
       [](Heard& h) {
         QORModule::unlinkTenantWithTenantId(std::nullopt, [&h](QORStatus s, auto id) {
           h.statuses.push_back(s);
           h.tenantId = id;
         });
       },
       44, false},
      {"update on a device that is not enrolled",
       [](Heard& h) {
         // No enrollment was made in this test, so the controller refuses with 52 inside the call.
         QORModule::updateTenantWithTenantId(42, [&h](QORStatus s, auto t) {
           h.statuses.push_back(s);
           h.tenant = t;
         });
       },
       52, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Heard heard;
    c.start(heard);
    // The count is taken straight after the call, before any turn of the main queue runs.
    EXPECT_EQ(heard.statuses.size(), c.insideTheCall ? 1u : 0u) << "inside the call";
    // A refused operation never takes a table entry, not even for a moment that would outlast the
    // call.
    EXPECT_TRUE(QORModule::tenantControllers().empty());
    linger();
    // After lingering there is exactly one report, so a refusal is never reported twice.
    EXPECT_EQ(heard.statuses, std::vector<QORStatus>{c.status});
  }
  // None of the cases sent anything to the server.
  EXPECT_TRUE(server_->requests().empty());
}

// ---------------------------------------------------------------------------------------------
// Device information, the cross-platform module, the life-cycle hooks

TEST_F(FacadeTest, TheDeviceInformationReportCompletesOnTheMainQueue) {
  enrollDevice();
  std::vector<QORStatus> statuses;
  bool onMainQueue = false;
  QORModule::sendDeviceLivelinessSettings([&](QORStatus s) {
    statuses.push_back(s);
    // The completion checks that it runs on the main queue, not on a network thread.
    onMainQueue = platform::MainQueue::shared()->isCurrent();
  });
  waitFor([&] { return !statuses.empty(); });
  linger();
  EXPECT_EQ(statuses, std::vector<QORStatus>{1});
  EXPECT_TRUE(onMainQueue);
  // The server recorded one device-information entry for this installation.
  EXPECT_EQ(server_->command({{"cmd", "state"}})["deviceInfo"][kInstallationId].size(), 1u);
}

TEST_F(FacadeTest, EachModuleIsPreparedWithAFreshEngineIdAndChannelNameAndItsFonts) {
  static const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  auto first = ScriptedKivApi::create();
  // Setting a module prepares it with exactly one call, with a new engine dependency and a font
  // configuration.
  QORModule::update(first);
  ASSERT_EQ(first->callNames(), std::vector<std::string>{"prepareWithFlutterEngineDependency:customFontConfig:"});
  // Without a font configuration of its own, the module gets an empty
  // LocalStorageCustomFontConfig.
  auto fonts = std::dynamic_pointer_cast<qor::LocalStorageCustomFontConfig>(first->customFontConfig());
  ASSERT_TRUE(fonts);
  EXPECT_TRUE(fonts->fontConfigList().empty());

  auto second = ScriptedKivApi::create();
  auto own = qor::LocalStorageCustomFontConfig::create();
  // A configuration passed in reaches the module unchanged, and the earlier module receives no
  // further call.
  QORModule::update(second, own);
  EXPECT_EQ(second->customFontConfig(), own);
  EXPECT_EQ(first->calls().size(), 1u);

  std::set<std::string> names;
  // Each module's engine id and channel name must be upper-case UUID text; four distinct names
  // mean no value was reused.
  for (const auto& module : {first, second}) {
    for (const auto& name : {module->dependency()->flutterEngineId(), module->dependency()->secureChannelName()}) {
      EXPECT_TRUE(std::regex_match(name, uuid)) << name;
      names.insert(name);
    }
  }
  EXPECT_EQ(names.size(), 4u);
  // The module is cleared so that later tests start without one.
  QORModule::update(nullptr);
}

// Without a module nothing would show the transaction, and the run would wait for an answer forever.
TEST_F(FacadeTest, ACrossPlatformAuthorizationWithoutAModuleFailsWith44BeforeAnythingIsSent) {
  enrollDevice();
  const size_t sentBefore = server_->requests().size();
  // With no module set, the cross-platform authorization has nothing to show its transaction on.
  QORModule::update(nullptr);
  std::vector<std::pair<bool, QORStatus>> heard;
  QORModule::startAuthorizationWithTheme(qor::QORTheme::create(), 70001,
                                         [&](bool cancelled, QORStatus s) { heard.emplace_back(cancelled, s); });
  // The completion has already run inside the call; after lingering it is still the single report,
  // cancelled and 44.
  EXPECT_EQ(heard.size(), 1u) << "the run ends at once";
  linger();
  EXPECT_EQ(heard, (std::vector<std::pair<bool, QORStatus>>{{true, 44}}));
  EXPECT_EQ(server_->requests().size(), sentBefore);
}

TEST_F(FacadeTest, TheLifeCycleHooksHideAndShowTheDataOfTheScreenOnTop) {
  platform::HeadlessWindow screen;
  auto pin = qor::QORPinViewController::controllerWithTheme(qor::QORTheme::create(), nullptr, false,
                                                            qor::QORAuthData::create());
  ASSERT_TRUE(pin);
  // The hidden state of each PIN slot is read at the moment of the call.
  auto slotsHidden = [&] {
    std::vector<bool> hidden;
    for (const auto& slot : pin->pinArray()) hidden.push_back(slot->isHidden());
    return hidden;
  };
  auto& app = platform::Application::shared();

  // With only the plain root on top, resigning has nothing to hide and must simply do nothing.
  QORModule::onApplicationWillResignActive(app);  // a plain screen on top: nothing to hide
  screen.root()->presentViewController(pin, false);
  ASSERT_TRUE(screen.settle());
  ASSERT_FALSE(pin->pinArray().empty());
  // The expected states are sized to the slots: all visible, or all hidden.
  const std::vector<bool> shown(pin->pinArray().size(), false), covered(pin->pinArray().size(), true);
  EXPECT_EQ(slotsHidden(), shown);
  // Resigning hides every slot of the PIN screen on top, and entering the foreground shows them
  // again.
  QORModule::onApplicationWillResignActive(app);
  EXPECT_EQ(slotsHidden(), covered);
  QORModule::onApplicationWillEnterForeground(app);
  EXPECT_EQ(slotsHidden(), shown);

  // Under another screen the PIN screen is not the one on top.
  pin->presentViewController(std::make_shared<platform::ViewController>(), false);
  ASSERT_TRUE(screen.settle());
  // With another screen over the PIN screen, resigning leaves its slots visible, because only the
  // screen on top is hidden.
  QORModule::onApplicationWillResignActive(app);
  EXPECT_EQ(slotsHidden(), shown);
}

// An enrollment and an authorization never run at once in one process: a push during an enrollment
// sends its wake-up only once the enrollment has ended, and an enrollment ends the authorization
// under way (44) before it sends anything. Either way both end as they should and the device then
// authorizes.
TEST_F(FacadeTest, AnEnrollmentAndAnAuthorizationNeverRunAtOnce) {
  // The message types of the wake-up, the prepare and the commit, used to find each run's
  // requests.
  constexpr int64_t kWakeUp = 105, kPrepareEnrollment = 101, kCommitEnrollment = 102;
  for (bool pushFirst : {false, true}) {
    SCOPED_TRACE(pushFirst ? "an enrollment during an authorization" : "a push during an enrollment");
    // Each order starts with a fresh fixture and then a new enrollment, so the requests counted
    // from "before" belong to this case only.
    TearDown();
    SetUp();
    platform::HeadlessWindow screen;
    enrollDevice();
    const size_t before = server_->requests().size();
    std::vector<QORStatus> enrolled, authorized;
    // An authorization started here stands for a push arriving. It reaches the confirm screen
    // before it completes.
    auto push = [&] {
      QORModule::startAuthorizationWithTheme(qor::QORTheme::create("Bank"), 4711, nullptr, nullptr,
                                             [&](bool, QORStatus status, std::shared_ptr<qor::TransactionInfo>) {
                                               authorized.push_back(status);
                                             });
    };
    auto confirmScreen = [] {
      return std::dynamic_pointer_cast<qor::QORCommitAuthViewController>(platform::topPresentedViewController()) !=
             nullptr;
    };
    auto enrollLater = [&] {
      QORModule::startEnrollmentWithHost(server_->host(), true, std::string(kInstallationId), nullptr,
                                         server_->pubVtnBase64(), [&](QORStatus s) { enrolled.push_back(s); });
    };
    // With the authorization first, it reaches its confirm screen; the enrollment that starts then
    // ends it with 44.
    if (pushFirst) {
      push();
      waitFor(confirmScreen, 60);
      ASSERT_TRUE(confirmScreen());
      enrollLater();
      waitFor([&] { return !enrolled.empty() && !authorized.empty(); }, 60);
      EXPECT_EQ(authorized, std::vector<QORStatus>{44});
    } else {
      // The prepare's answer comes late, so that the push comes while the enrollment runs.
      server_->script(Json::array({{{"type", kPrepareEnrollment}, {"delay", 1}}}));
      enrollLater();
      push();
      waitFor(confirmScreen, 60);
      ASSERT_TRUE(confirmScreen());
      ASSERT_TRUE(screen.settle());
      EXPECT_EQ(platform::tapButtonWithTitle("Confirm"), platform::TapResult::delivered);
      waitFor([&] { return !enrolled.empty() && !authorized.empty(); }, 60);
      EXPECT_EQ(authorized, std::vector<QORStatus>{1});
    }
    EXPECT_EQ(enrolled, std::vector<QORStatus>{1});
    // The requests of the two runs never interleave.
    std::vector<int64_t> types = sentTypes();
    types.erase(types.begin(), types.begin() + static_cast<std::ptrdiff_t>(before));
    const auto prepare = std::find(types.begin(), types.end(), kPrepareEnrollment);
    const auto commit = std::find(types.begin(), types.end(), kCommitEnrollment);
    // The commit must come right after the prepare, with no request of the other run between them.
    ASSERT_TRUE(prepare != types.end() && commit == prepare + 1) << ::testing::PrintToString(types);
    if (pushFirst) {
      // When the authorization came first, no wake-up follows the commit, because the
      // authorization ended with 44.
      EXPECT_TRUE(std::all_of(commit + 1, types.end(), [](int64_t t) { return t != kWakeUp; }))
          << ::testing::PrintToString(types);
    } else {
      // When the push came during the enrollment, its wake-up is the first request after the
      // commit.
      EXPECT_EQ(std::find(types.begin(), types.end(), kWakeUp), commit + 1) << ::testing::PrintToString(types);
    }
    // The UI manager is cleared and the queue lingers between runs, so the next authorization
    // starts with no screen left over.
    QORModule::setUiManager(nullptr);
    linger();
    std::vector<QORStatus> again;
    // A third authorization must reach its confirm screen and end with 1, so the device works
    // after either order.
    QORModule::startAuthorizationWithTheme(qor::QORTheme::create("Bank"), 4712, nullptr, nullptr,
                                           [&](bool, QORStatus status, std::shared_ptr<qor::TransactionInfo>) {
                                             again.push_back(status);
                                           });
    waitFor(confirmScreen, 60);
    ASSERT_TRUE(screen.settle());
    EXPECT_EQ(platform::tapButtonWithTitle("Confirm"), platform::TapResult::delivered);
    waitFor([&] { return !again.empty(); }, 60);
    EXPECT_EQ(again, std::vector<QORStatus>{1});
    QORModule::setUiManager(nullptr);
    linger();
  }
}

// The facade is called on the main queue only and takes no lock: a call from elsewhere stops the
// process in a build with checks.
TEST(FacadeDeathTest, TheFacadeIsCalledOnTheMainQueueOnly) {
  // Without checks compiled in nothing stops the process, so the test is skipped.
  if (!QOR_DCHECK_IS_ON) GTEST_SKIP() << "checks are compiled out of this build";
  // The "threadsafe" style runs each death test in a newly started copy of the test binary, which
  // gtest recommends when threads are involved.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A query and a module update made from a plain thread must each stop the process with the
  // main-queue message.
  EXPECT_DEATH(std::thread([] { (void)QORModule::isEnrolled(); }).join(), "called off the main queue");
  EXPECT_DEATH(std::thread([] { QORModule::update(nullptr); }).join(), "called off the main queue");
  auto queue = platform::SerialQueue::create("elsewhere");
  // A synchronous call on a serial queue also counts as off the main queue.
  EXPECT_DEATH(queue->sync([] { (void)QORModule::uiManager(); }), "called off the main queue");
}

}  // namespace
}  // namespace qortest
