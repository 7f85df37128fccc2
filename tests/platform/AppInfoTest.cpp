/*
 * Checks AppInfo values set by the host app. Keys are exact and case-sensitive, an empty value
 * counts as present, setting again overwrites, and setting nullopt removes the key. The test
 * removes both keys at the end because the store is reached through static calls shared with other
 * tests.
 */
#include <gtest/gtest.h>

#include "qor/platform/AppInfo.h"

using platform::AppInfo;

namespace {

TEST(AppInfo, HoldsWhatTheHostAppSetsUntilItIsRemoved) {
  constexpr const char* kKey = "NSFaceIDUsageDescription";
  EXPECT_FALSE(AppInfo::value(kKey));
  AppInfo::setValue(kKey, "Unlock with your face");
  AppInfo::setValue("CFBundleShortVersionString", "");
  EXPECT_EQ(AppInfo::value(kKey), "Unlock with your face");
  EXPECT_EQ(AppInfo::value("CFBundleShortVersionString"), "");  // empty is not absent
  EXPECT_FALSE(AppInfo::value("nsfaceidusagedescription"));     // keys are exact
  AppInfo::setValue(kKey, "Again");
  EXPECT_EQ(AppInfo::value(kKey), "Again");
  AppInfo::setValue(kKey, std::nullopt);
  AppInfo::setValue("CFBundleShortVersionString", std::nullopt);
  EXPECT_FALSE(AppInfo::value(kKey));
  EXPECT_FALSE(AppInfo::value("CFBundleShortVersionString"));
}

}  // namespace
