/*
 * Answers questions about the device: which biometrics can be evaluated, whether notification
 * alerts are allowed, and a JSON object of screen, system, app and integrity facts. `deviceInfo`
 * asks for types 1 to 12 and merges the one-member object of each type; unknown types add nothing.
 * The answer about notifications comes asynchronously through the platform's notification center.
 */
#include "qor/sdk/deviceinfo/QORDeviceInfoProvider.h"

#include <cctype>
#include <charconv>

#include "qor/platform/AppInfo.h"
#include "qor/platform/OSVersion.h"
#include "qor/platform/devices/Device.h"
#include "qor/platform/devices/UNUserNotificationCenter.h"
#include "qor/platform/ui/Screen.h"
#include "qor/sdk/deviceinfo/internal/DeviceIntegrityFacts.h"

namespace qor::inline v2 {
namespace {

constexpr platform::OperatingSystemVersion kBiometryTypeVersion{11, 0, 0};

bool canEvaluateBiometrics(platform::LAContext& context) {
  return context.canEvaluatePolicy(platform::LAPolicy::deviceOwnerAuthenticationWithBiometrics);
}

// The leading decimal number of the text as a single-precision value, 0 when there is none (the
// platform's reading of a text as a float: "12.4.1" reads as 12.4).
float floatValue(const std::string& text) {
  size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  float value = 0;
  // from_chars accepts no leading whitespace, hence the skip above. It stops at the first
  // character that cannot continue the number, so "12.4.1" reads as 12.4; on failure `value` stays
  // 0.
  std::from_chars(text.data() + start, text.data() + text.size(), value);
  return value;
}

// "%g" in the C locale: six significant digits, trailing zeros dropped.
std::string shortestGeneral(double value) {
  char buffer[32];
  // A float 12.4 widens to about 12.3999996, and six significant digits print it back as "12.4";
  // 17 prints as "17".
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

// The simulated device has no system version file to read a build number from.
constexpr const char* kBuildIdNotAvailable = "notAvailable";

}  // namespace

platform::LABiometryType QORDeviceInfoProvider::getAvailableBiometry() {
  auto context = platform::LAContext::create();
  // The biometry type is read only after the policy check on the same context; a context that
  // cannot evaluate biometrics gives none.
  if (!canEvaluateBiometrics(*context)) return platform::LABiometryType::none;
  return context->biometryType();
}

bool QORDeviceInfoProvider::isTouchIDAvailable() {
  // Before that system version, Touch ID counts as available whenever biometrics can be evaluated,
  // and Face ID never does.
  if (!platform::isOperatingSystemAtLeast(kBiometryTypeVersion)) {
    return canEvaluateBiometrics(*platform::LAContext::create());
  }
  return getAvailableBiometry() == platform::LABiometryType::touchID;
}

bool QORDeviceInfoProvider::isFaceIDAvailable() {
  if (!platform::isOperatingSystemAtLeast(kBiometryTypeVersion)) return false;
  return getAvailableBiometry() == platform::LABiometryType::faceID;
}

void QORDeviceInfoProvider::isApnsEnabled(std::function<void(bool enabled)> completion) {
  // Without a completion nothing is asked. Otherwise the completion runs on the queue of the
  // notification center's reply and is true only for an enabled alert setting.
  if (!completion) return;
  platform::UNUserNotificationCenter::currentNotificationCenter()->getNotificationSettingsWithCompletionHandler(
      [completion = std::move(completion)](const platform::UNNotificationSettings& settings) {
        completion(settings.alertSetting == platform::UNNotificationSetting::enabled);
      });
}

platform::Json QORDeviceInfoProvider::deviceInfo() { return deviceInfoFor({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}); }

platform::Json QORDeviceInfoProvider::deviceInfoFor(const std::vector<int64_t>& types) {
  platform::Json merged = platform::Json::object();
  // Types are applied in order, so a later type's member replaces an earlier member of the same
  // name.
  for (int64_t type : types) merged.update(infoForType(type));
  return merged;
}

platform::Json QORDeviceInfoProvider::infoForType(int64_t type) {
  const auto screen = platform::Screen::mainScreen();
  const auto device = platform::Device::currentDevice();
  switch (type) {
    case 1:
      // The scale times 160, so a scale of 3 gives 480; a scale of zero or less counts as 1.
      return {{"pixelDensity", screen.scale() > 0 ? screen.scale() * 160.0 : 160.0}};
    case 2:
      return {{"screenWidth", screen.nativeBounds().size.width}};
    case 3:
      return {{"screenHeight", screen.nativeBounds().size.height}};
    case 4:
      // The system version goes through floatValue and shortestGeneral, so any part after the
      // second number is dropped.
      return {{"osVersion", shortestGeneral(floatValue(device.systemVersion()))}};
    case 5:
      return {{"brand", device.name()}};
    case 6:
      return {{"buildId", kBuildIdNotAvailable}};
    case 7:
      // The platform has no vendor identifier while the device is locked after a restart.
      return {{"buildUniqueId", device.identifierForVendor().value_or(kBuildIdNotAvailable)}};
    case 8:
      return {{"buildDetails", "release"}};
    case 9:
      return {{"manufacturer", "Apple"}};
    case 11:
      // The app's short version text, or the empty text when the app has none.
      return {{"changeList", platform::AppInfo::value("CFBundleShortVersionString").value_or("")}};
    case 10:
    case 12:
      // Types 10 and 12 come from the integrity facts; when there is no fact, the empty object
      // adds nothing to the merge.
      if (auto fact = internal::deviceIntegrityFact(type)) return {{fact->first, fact->second}};
      return platform::Json::object();
    default:
      return platform::Json::object();
  }
}

std::string QORDeviceInfoProvider::deviceInfoAsJSONString() {
  // Indents by two spaces, keeps non-ASCII characters as they are, and replaces invalid UTF-8
  // instead of throwing.
  return deviceInfo().dump(2, ' ', false, platform::Json::error_handler_t::replace);
}

}  // namespace qor
