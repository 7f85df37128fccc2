// The device-information report against the reference server, which reads the record itself, for
// each state of the simulated biometric and notification devices; and the device-facts table.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "qor/common/storage/QORCommonData.h"
#include "qor/platform/AppInfo.h"
#include "qor/platform/OSVersion.h"
#include "qor/platform/devices/Device.h"
#include "qor/platform/devices/SimulatedBiometrics.h"
#include "qor/platform/devices/UNUserNotificationCenter.h"
#include "qor/platform/ui/Screen.h"
#include "qor/sdk/deviceinfo/QORDeviceInfoArtifact.h"
#include "qor/sdk/deviceinfo/QORDeviceInfoController.h"
#include "qor/sdk/deviceinfo/QORDeviceInfoProvider.h"
#include "qor/sdk/integrity/QORDeviceIntegrity.h"
#include "tests/actions/ActionsTestSupport.h"

namespace qortest {
namespace {

using platform::Json;
using platform::LABiometryType;
using platform::UNNotificationSetting;

// Puts back every simulated device and setting these tests change: biometrics, notification
// settings, device, main screen and the app's short version. The fixtures call it both before and
// after each test, so one test's settings cannot reach the next.
void resetDevices() {
  platform::SimulatedBiometrics::reset();
  platform::UNUserNotificationCenter::setSimulatedSettings({});
  platform::Device::reset();
  platform::Screen::resetMainScreen();
  platform::AppInfo::setValue("CFBundleShortVersionString", std::nullopt);
}

// Holds one entry per completion call in each vector, so their sizes show how often the completion
// ran and where.
struct Report {
  std::vector<qor::QORStatus> statuses;
  std::vector<bool> onMainQueue;
};

// Runs the base setup first and then resets the devices, and on teardown resets them before the
// base teardown runs.
class DeviceInfoTest : public ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    resetDevices();
  }
  void TearDown() override {
    resetDevices();
    ActionsTest::TearDown();
  }

  // Starts a report that nothing else holds and waits for its completion.
  Report send() {
    // The completion shares ownership of the report, so results can still be written after the
    // controller is gone.
    auto report = std::make_shared<Report>();
    std::weak_ptr<qor::QORDeviceInfoController> weak;
    {
      // The local controller is the only strong reference and it is dropped at the closing brace.
      // From then on the report can finish only if the controller keeps itself alive.
      auto controller = qor::QORDeviceInfoController::create([report](qor::QORStatus status) {
        report->statuses.push_back(status);
        report->onMainQueue.push_back(platform::MainQueue::shared()->isCurrent());
      });
      weak = controller;
      controller->start();
    }
    // Runs the main queue until the first completion arrives, for at most 30 seconds.
    platform::MainQueue::shared()->runUntil([&] { return !report->statuses.empty(); }, platform::seconds(30));
    // The extra 0.2 seconds lets a second completion, if one came, appear in statuses, and gives
    // the controller time to be released before the weak check.
    platform::MainQueue::shared()->runFor(platform::seconds(0.2));
    EXPECT_TRUE(weak.expired()) << "the report lets itself go once its completion has run";
    return *report;
  }

  // Reads the records the reference server stored for installation "device-1".
  Json reports() { return server_->command({{"cmd", "state"}})["deviceInfo"]["device-1"]; }
};

// Across these cases, biometry is reported true exactly when the user is enrolled and not locked
// out. APNs follows only the alert setting and ignores the authorization status.
TEST_F(DeviceInfoTest, EachBiometricAndNotificationStateIsReported) {
  // 17.0.0 stands for a current system and 10.3.0 for an older one, both used below.
  const platform::OperatingSystemVersion current{17, 0, 0}, beforeBiometryTypes{10, 3, 0};
  const struct {
    const char* name;
    platform::OperatingSystemVersion system;
    LABiometryType biometry;
    bool enrolled;
    bool lockedOut;
    UNNotificationSetting alerts;
    platform::UNAuthorizationStatus authorization;
    bool biometryReported;
    bool apnsReported;
  } cases[] = {
      {"Face ID, alerts on", current, LABiometryType::faceID, true, false, UNNotificationSetting::enabled,
       platform::UNAuthorizationStatus::authorized, true, true},
      {"Touch ID, alerts off", current, LABiometryType::touchID, true, false, UNNotificationSetting::disabled,
       platform::UNAuthorizationStatus::authorized, true, false},
      {"Face ID with nothing enrolled", current, LABiometryType::faceID, false, false, UNNotificationSetting::enabled,
       platform::UNAuthorizationStatus::authorized, false, true},
      {"Touch ID locked out", current, LABiometryType::touchID, true, true, UNNotificationSetting::enabled,
       platform::UNAuthorizationStatus::authorized, false, true},
      {"no biometric sensor", current, LABiometryType::none, false, false, UNNotificationSetting::enabled,
       platform::UNAuthorizationStatus::authorized, false, true},
      {"alerts not supported", current, LABiometryType::faceID, true, false, UNNotificationSetting::notSupported,
       platform::UNAuthorizationStatus::authorized, true, false},
      // Only the alert setting counts.
      {"alerts on, notifications not determined", current, LABiometryType::faceID, true, false,
       UNNotificationSetting::enabled, platform::UNAuthorizationStatus::notDetermined, true, true},
      {"an older system with Touch ID", beforeBiometryTypes, LABiometryType::touchID, true, false,
       UNNotificationSetting::disabled, platform::UNAuthorizationStatus::authorized, true, false},
      {"an older system without usable biometrics", beforeBiometryTypes, LABiometryType::touchID, false, false,
       UNNotificationSetting::enabled, platform::UNAuthorizationStatus::authorized, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh fixture. The checks of exactly one record and of request 0
    // rely on this.
    TearDown();
    SetUp();
    platform::ScopedOperatingSystemVersion system(c.system);
    platform::SimulatedBiometrics::setBiometryType(c.biometry);
    platform::SimulatedBiometrics::setEnrolled(c.enrolled);
    platform::SimulatedBiometrics::setLockedOut(c.lockedOut);
    platform::UNNotificationSettings settings;
    settings.alertSetting = c.alerts;
    settings.authorizationStatus = c.authorization;
    platform::UNUserNotificationCenter::setSimulatedSettings(settings);

    const Report report = send();
    // The server's requests are dumped on failure so a refused or malformed report can be seen.
    EXPECT_EQ(report.statuses, std::vector<qor::QORStatus>{1}) << server_->requests().dump();
    // The completion must run exactly once and on the main queue.
    EXPECT_EQ(report.onMainQueue, std::vector<bool>{true});
    const Json seen = reports();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["biometry"], c.biometryReported);
    EXPECT_EQ(seen[0]["apns"], c.apnsReported);
    const Json request = server_->requests().at(0);
    EXPECT_EQ(request["method"], "POST");
    // Three header entries mean no enrollmentId entry is added while no enrollment id is stored.
    EXPECT_EQ(request["header"].size(), 3u) << "no enrollment, no enrollmentId";
  }
}

// The server first learns of enrollment E-1 for device-1 with the client key it holds. The stored
// id E-1 must then appear in the request header alongside type 109.
TEST_F(DeviceInfoTest, AnEnrolledDeviceNamesItsEnrollment) {
  ASSERT_EQ(server_->command({{"cmd", "enroll"}, {"installationId", "device-1"}, {"enrollmentId", "E-1"},
                              {"pubClient", server_->pubVtnBase64()}})
                .value("ok", false),
            true);
  qor::QORCommonData::setEnrollmentId(std::string("E-1"));
  EXPECT_EQ(send().statuses, std::vector<qor::QORStatus>{1}) << server_->requests().dump();
  EXPECT_EQ(server_->requests().at(0)["header"]["enrollmentId"], "E-1");
  EXPECT_EQ(server_->requests().at(0)["header"]["type"], 109);

  // The server refuses an enrollment it does not know; the refusal reaches the completion.
  qor::QORCommonData::setEnrollmentId(std::string("E-2"));
  const Report refused = send();
  EXPECT_EQ(refused.statuses, std::vector<qor::QORStatus>{0});
  EXPECT_EQ(refused.onMainQueue, std::vector<bool>{true});
}

// When the server key or the installation id is missing, no request reaches the server. The
// completion still runs once, with status 0, on the main queue.
TEST_F(DeviceInfoTest, AReportThatCannotBeBuiltStillCompletesOnTheMainQueue) {
  for (const char* missing : {"server key", "installation identifier"}) {
    SCOPED_TRACE(missing);
    TearDown();
    // A fresh fixture restores the value removed in the previous iteration before the next one is
    // removed.
    SetUp();
    if (std::string(missing) == "server key") {
      qor::QORCommonData::setPubVtnBase64(std::nullopt);
    } else {
      qor::QORCommonData::setInstallationId(std::nullopt);
    }
    const Report report = send();
    EXPECT_EQ(report.statuses, std::vector<qor::QORStatus>{0});
    EXPECT_EQ(report.onMainQueue, std::vector<bool>{true});
    EXPECT_TRUE(server_->requests().empty());
  }
}

// With a null completion, the controller must still keep itself alive until the report is stored
// and then let go.
TEST_F(DeviceInfoTest, AReportWithoutACompletionStillRunsToItsEnd) {
  std::weak_ptr<qor::QORDeviceInfoController> weak;
  {
    auto controller = qor::QORDeviceInfoController::create(nullptr);
    weak = controller;
    controller->start();
  }
  // The loop ends as soon as the controller is freed, which happens only after the report is done.
  platform::MainQueue::shared()->runUntil([&] { return weak.expired(); }, platform::seconds(30));
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(reports().size(), 1u);
}

// The report is bound to the queue that uses it first and handed over from there: started on a
// queue of its own, it still runs to its end, and a call from another sequence while it is bound
// there stops the process.
TEST_F(DeviceInfoTest, TheReportIsBoundToTheQueueThatUsesItFirst) {
  // Both deaths come from these checks, so without them the test has nothing to show.
  if (!QOR_DCHECK_IS_ON) GTEST_SKIP() << "checks are compiled out of this build";
  // The threadsafe style re-runs the test binary for each death test, which is needed because the
  // serial queue's thread exists in this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::atomic<int> statuses{0};
  std::weak_ptr<qor::QORDeviceInfoController> weak;
  auto caller = platform::SerialQueue::create("caller");
  {
    auto controller = qor::QORDeviceInfoController::create([&](qor::QORStatus) { ++statuses; });
    weak = controller;
    // The first use, from the caller queue, binds the controller to that queue; before start it
    // has no artifacts.
    caller->sync([&] { EXPECT_TRUE(controller->artifacts().empty()); });
    // The same call from the test thread is off that sequence and must end the process with this
    // message.
    EXPECT_DEATH((void)controller->artifacts(), "called off its sequence");
    EXPECT_DEATH(std::thread([&] { (void)controller->deviceInfoAction(); }).join(), "called off its sequence");
    // Started from the queue it is bound to, the report still runs to its end. Its completion runs
    // once, and the controller is released while the main queue is run below.
    caller->sync([&] { controller->start(); });
  }
  platform::MainQueue::shared()->runUntil([&] { return weak.expired(); }, platform::seconds(30));
  EXPECT_EQ(statuses.load(), 1);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(reports().size(), 1u);
}

// The first two flags choose which facts appear and the last two give their values. For example,
// {true, true, false, true} writes both facts as "isBiometryEnabled=0;isApnsEnabled=1;", and with
// both first flags false the value is empty.
TEST(DeviceInfoRecordTest, TheRecordReportsTheFactsItWasAskedFor) {
  const struct {
    qor::QORDeviceArtifactInitData data;
    const char* value;
  } cases[] = {
      {{true, true, true, false}, "isBiometryEnabled=1;isApnsEnabled=0;"},
      {{true, true, false, true}, "isBiometryEnabled=0;isApnsEnabled=1;"},
      {{false, true, true, true}, "isApnsEnabled=1;"},
      {{true, false, true, true}, "isBiometryEnabled=1;"},
      {{false, false, true, true}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto record = qor::QORDeviceInfoArtifact::create(c.data);
    EXPECT_EQ(record->requestDictionary(),
              (Json{{"type", "RESULT_DEVICE_INFO"}, {"className", "SimpleArtifact"}, {"value", c.value}}));
    // The hash code is 0 in every case, whatever facts the record holds.
    EXPECT_EQ(record->getHashCode(), 0u);
  }
}

class DeviceFactsTest : public ::testing::Test {
 protected:
  // The probe returns integrity_, so each test sets the observations by writing that member.
  void SetUp() override {
    resetDevices();
    // What the integrity check sees is fixed, so the table does not depend on how tests are run.
    qor::QORDeviceIntegrity::setProbe([this] { return integrity_; });
  }
  void TearDown() override {
    // Clearing the probe keeps these observations from reaching later tests.
    qor::QORDeviceIntegrity::setProbe({});
    resetDevices();
  }

  qor::QORIntegrityObservations integrity_;
};

TEST_F(DeviceFactsTest, TheTableHoldsTheSimulatedDevicesFacts) {
  // The facts are in pixels at scale 3: 390 x 3 = 1170 wide and 844 x 3 = 2532 high.
  platform::Screen::setMainScreen(platform::Size{390, 844}, 3);
  platform::Device::setName("Test phone");
  platform::Device::setIdentifierForVendor(std::string("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
  platform::AppInfo::setValue("CFBundleShortVersionString", std::string("2.5.0"));
  // Version 12.4.1 reads "12.4" in the table, because the patch number is dropped.
  platform::ScopedOperatingSystemVersion system({12, 4, 1});

  const Json facts = qor::QORDeviceInfoProvider::deviceInfo();
  EXPECT_EQ(facts, (Json{{"pixelDensity", 480.0},
                         {"screenWidth", 1170.0},
                         {"screenHeight", 2532.0},
                         {"osVersion", "12.4"},
                         {"brand", "Test phone"},
                         {"buildId", "notAvailable"},
                         {"buildUniqueId", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
                         {"buildDetails", "release"},
                         {"manufacturer", "Apple"},
                         {"isIntegrityCompromised", false},
                         {"changeList", "2.5.0"},
                         {"integrityFindings", Json::array()}}));
  for (const char* number : {"pixelDensity", "screenWidth", "screenHeight"}) {
    // The screen facts must be stored as floating-point numbers even when they are whole.
    EXPECT_TRUE(facts[number].is_number_float()) << number;
  }
  // The JSON string must parse back to the same table and be spread over several lines.
  EXPECT_EQ(platform::JSONObjectWithString(qor::QORDeviceInfoProvider::deviceInfoAsJSONString()), facts);
  EXPECT_NE(qor::QORDeviceInfoProvider::deviceInfoAsJSONString().find('\n'), std::string::npos) << "pretty-printed";
  // Types 0, 13 and -1 lie outside the table and give an empty object. Here 4 gives osVersion, 5
  // brand, 7 buildUniqueId, 9 manufacturer, 10 isIntegrityCompromised, 11 changeList and 12
  // integrityFindings.
  for (int64_t outside : {0, 13, -1}) EXPECT_EQ(qor::QORDeviceInfoProvider::infoForType(outside), Json::object());
  // deviceInfoFor merges the rows of the listed types into one object.
  EXPECT_EQ(qor::QORDeviceInfoProvider::deviceInfoFor({5, 9}), (Json{{"brand", "Test phone"}, {"manufacturer", "Apple"}}));
}

// A nonzero tracerPid and a flagged device mark the device compromised and name both findings, in
// this order.
TEST_F(DeviceFactsTest, TheIntegrityRowsNameWhatTheCheckFound) {
  integrity_.tracerPid = 4242;
  integrity_.deviceFlagged = true;
  EXPECT_EQ(qor::QORDeviceInfoProvider::infoForType(10), (Json{{"isIntegrityCompromised", true}}));
  EXPECT_EQ(qor::QORDeviceInfoProvider::infoForType(12),
            (Json{{"integrityFindings", {"DEBUGGER_ATTACHED", "DEVICE_COMPROMISED"}}}));
  // With no observations, the flag is false and the findings list is empty but still present.
  integrity_ = {};
  EXPECT_EQ(qor::QORDeviceInfoProvider::deviceInfoFor({10, 12}),
            (Json{{"isIntegrityCompromised", false}, {"integrityFindings", Json::array()}}));
}

// A missing vendor identifier reads "notAvailable". The short version, which resetDevices cleared,
// reads as an empty string.
TEST_F(DeviceFactsTest, MissingValuesAndSystemVersionsReadTheWayThePlatformReadsThem) {
  platform::Device::setIdentifierForVendor(std::nullopt);
  EXPECT_EQ(qor::QORDeviceInfoProvider::infoForType(7), (Json{{"buildUniqueId", "notAvailable"}}));
  EXPECT_EQ(qor::QORDeviceInfoProvider::infoForType(11), (Json{{"changeList", ""}}));
  const struct {
    platform::OperatingSystemVersion version;
    const char* text;
  } versions[] = {{{17, 0, 0}, "17"}, {{12, 4, 1}, "12.4"}, {{16, 10, 0}, "16.1"}, {{9, 3, 5}, "9.3"}};
  for (const auto& v : versions) {
    SCOPED_TRACE(v.text);
    platform::ScopedOperatingSystemVersion system(v.version);
    EXPECT_EQ(qor::QORDeviceInfoProvider::infoForType(4), (Json{{"osVersion", v.text}}));
  }
}

}  // namespace
}  // namespace qortest
