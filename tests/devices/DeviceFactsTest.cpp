/*
 * Tests simulated device facts: notification settings delivered on the centre's settings queue,
 * motion samples driven by virtual time and scripted acceleration, the reported system version,
 * vendor identifier and device name, and the main screen's bounds and scale. Each test changes
 * static simulated state through setters. It puts that state back with a reset, a scoped override
 * or resetMainScreen, so later tests see the defaults again.
 */
#include <gtest/gtest.h>

#include <regex>

#include "qor/platform/OSVersion.h"
#include "qor/platform/Queue.h"
#include "qor/platform/devices/CMMotionManager.h"
#include "qor/platform/devices/Device.h"
#include "qor/platform/devices/SimulatedMotion.h"
#include "qor/platform/devices/UNUserNotificationCenter.h"
#include "qor/platform/ui/Screen.h"

using platform::CMAcceleration;
using platform::CMMotionManager;
using platform::SimulatedMotion;
using platform::seconds;

namespace {

TEST(NotificationSettings, TheDevicesSettingsArriveOnTheCentresOwnQueue) {
  auto center = platform::UNUserNotificationCenter::currentNotificationCenter();
  platform::UNNotificationSettings off;
  off.alertSetting = platform::UNNotificationSetting::disabled;
  // These settings are set before the request, so the answer must carry alertSetting disabled.
  platform::UNUserNotificationCenter::setSimulatedSettings(off);

  std::mutex mutex;
  std::condition_variable cv;
  std::optional<platform::UNNotificationSettings> received;
  bool onSettingsQueue = false;
  // This starts true, so the EXPECT_FALSE below passes only if the handler itself found it was off
  // the main queue.
  bool onMainQueue = true;
  center->getNotificationSettingsWithCompletionHandler([&](const platform::UNNotificationSettings& s) {
    std::lock_guard lock(mutex);
    received = s;
    onSettingsQueue = center->settingsQueue()->isCurrent();
    onMainQueue = platform::MainQueue::shared()->isCurrent();
    cv.notify_all();
  });
  // Read when asked: a change afterwards is not in this answer.
  platform::UNUserNotificationCenter::setSimulatedSettings({});
  std::unique_lock lock(mutex);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return received.has_value(); }));
  EXPECT_EQ(*received, off);
  // Only alertSetting was changed in off, yet the answer reports authorized.
  EXPECT_EQ(received->authorizationStatus, platform::UNAuthorizationStatus::authorized);
  EXPECT_TRUE(onSettingsQueue);
  EXPECT_FALSE(onMainQueue);
}

class Motion : public testing::Test {
 protected:
  // SimulatedMotion is static. Resetting it on both sides keeps scripted movement and availability
  // from crossing between tests.
  void SetUp() override { SimulatedMotion::reset(); }
  void TearDown() override { SimulatedMotion::reset(); }
  platform::VirtualTime time_;
};

// The motion record's way of reading: a sample every 0.01 s until one passes its thresholds.
TEST_F(Motion, SamplesComeEveryIntervalAndFollowTheScriptedMovement) {
  CMMotionManager manager;
  manager.setDeviceMotionUpdateInterval(0.01);
  manager.startDeviceMotionUpdates();
  ASSERT_TRUE(manager.isDeviceMotionActive());
  EXPECT_EQ(manager.deviceMotion(), std::nullopt) << "no sample before the first interval";

  SimulatedMotion::setUserAccelerationAfter(seconds(0.0549), CMAcceleration{0, 0, 0.13});
  SimulatedMotion::setUserAccelerationAfter(seconds(0.07), CMAcceleration{0, 0, 0});
  std::vector<double> zs;
  // Eight ticks of 0.01 s give samples at 0.01 to 0.08 s, so zs[5] is the sample at 0.06 s.
  for (int tick = 1; tick <= 8; ++tick) {
    platform::VirtualTime::advance(seconds(0.01));
    auto motion = manager.deviceMotion();
    ASSERT_TRUE(motion.has_value()) << tick;
    zs.push_back(motion->userAcceleration.z);
  }
  // The change at 0.0549 s is first seen by the sample at 0.06 s; the one at 0.07 s by that sample.
  EXPECT_EQ(zs, (std::vector<double>{0, 0, 0, 0, 0, 0.13, 0, 0}));

  // Half an interval later no new sample exists. The timestamp is still that of the 0.08 s tick,
  // which is now minus 0.005 s.
  platform::VirtualTime::advance(seconds(0.005));
  EXPECT_EQ(manager.deviceMotion()->timestamp, platform::toSeconds((platform::Clock::now() - seconds(0.005)).time_since_epoch()))
      << "the latest sample is the one of the last tick";
  manager.stopDeviceMotionUpdates();
  // Stopping clears the latest sample as well as ending the updates.
  EXPECT_EQ(manager.deviceMotion(), std::nullopt);
}

TEST_F(Motion, ADeviceWithoutASensorGivesNoSamples) {
  SimulatedMotion::setAvailable(false);
  CMMotionManager manager;
  EXPECT_FALSE(manager.isDeviceMotionAvailable());
  manager.startDeviceMotionUpdates();
  // Without a sensor, start leaves the manager inactive.
  EXPECT_FALSE(manager.isDeviceMotionActive());
  platform::VirtualTime::advance(seconds(0.1));
  EXPECT_EQ(manager.deviceMotion(), std::nullopt);
  // A negative interval is ignored. The value stays at 0.01, which this manager never set, so 0.01
  // is the starting interval.
  manager.setDeviceMotionUpdateInterval(-1);
  EXPECT_EQ(manager.deviceMotionUpdateInterval(), 0.01);
}

TEST(DeviceFacts, SystemVersionScreenAndVendorIdentifier) {
  struct Case {
    platform::OperatingSystemVersion version;
    const char* text;
  };
  // A zero patch number is left out but a zero minor is kept: {11,0,0} gives 11.0, while {12,4,1}
  // gives 12.4.1.
  for (const auto& c : {Case{{10, 3, 0}, "10.3"}, Case{{11, 0, 0}, "11.0"}, Case{{12, 4, 1}, "12.4.1"},
                        Case{{13, 0, 0}, "13.0"}}) {
    platform::ScopedOperatingSystemVersion scoped(c.version);
    EXPECT_EQ(platform::Device::currentDevice().systemVersion(), c.text);
  }
  // Each scoped override ends with its loop pass, which leaves the default 17.0.
  EXPECT_EQ(platform::Device::currentDevice().systemVersion(), "17.0");

  const auto id = platform::Device::currentDevice().identifierForVendor();
  ASSERT_TRUE(id.has_value());
  // The identifier must be upper-case UUID text with version digit 4 and a variant digit of 8, 9,
  // A or B.
  EXPECT_TRUE(std::regex_match(*id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
  EXPECT_EQ(platform::Device::currentDevice().identifierForVendor(), id) << "stable within the process";
  platform::Device::setName("Test Phone");
  platform::Device::setIdentifierForVendor(std::nullopt);
  EXPECT_EQ(platform::Device::currentDevice().name(), "Test Phone");
  EXPECT_EQ(platform::Device::currentDevice().identifierForVendor(), std::nullopt);
  platform::Device::reset();
  EXPECT_EQ(platform::Device::currentDevice().name(), "iPhone");
  // Reset restores the name and also makes a new identifier, different from the first.
  EXPECT_NE(platform::Device::currentDevice().identifierForVendor(), id);

  auto screen = platform::Screen::mainScreen();
  EXPECT_EQ(screen.nativeBounds().size, (platform::Size{1125, 2436}));
  platform::Screen::setMainScreen({320, 568}, 2);
  // Native bounds are point bounds times scale: 320 by 568 at scale 2 gives 640 by 1136.
  EXPECT_EQ(platform::Screen::mainScreen().nativeBounds().size, (platform::Size{640, 1136}));
  EXPECT_EQ(platform::Screen::mainScreen().bounds().size, (platform::Size{320, 568}));
  platform::Screen::setMainScreen({320, 568}, 0);
  // A scale of 0 is taken as 1.
  EXPECT_EQ(platform::Screen::mainScreen().scale(), 1);
  // This restores the default screen for later tests.
  platform::Screen::resetMainScreen();
}

}  // namespace
