/*
 * Builds the screen tests' themes: `themeColor(i)` gives key `i` its own colour, `hexColor` writes
 * it as "#RRGGBB", and `themeWithColors` stores that text by position in a theme dictionary.
 * `colorOf` reverses this for a key's position in `allThemeColorKeys`. `ScreenTest` resets
 * simulated biometrics around each case and empties the main queue afterwards.
 */
#include "tests/screens/ScreenTestSupport.h"

#include <cstdio>

#include "qor/common/theme/QORThemeKeys.h"
#include "qor/platform/Queue.h"
#include "qor/platform/devices/SimulatedBiometrics.h"

namespace qortest {

std::string hexColor(size_t index) {
  const platform::Color c = themeColor(index);
  char text[8];
  // Each component is rounded to the nearest byte. Index 0 gives red 1/64·255 + 0.5 → 4, green
  // 0.25·255 + 0.5 → 64, blue 0.5·255 + 0.5 → 128, so "#044080". Eight bytes hold '#', six digits
  // and the terminator.
  std::snprintf(text, sizeof text, "#%02X%02X%02X", unsigned(c.red * 255 + 0.5), unsigned(c.green * 255 + 0.5),
                unsigned(c.blue * 255 + 0.5));
  return text;
}

const std::vector<const char*>& allThemeColorKeys() {
  static const std::vector<const char*> keys = {
      qor::QORThemeScreenBackgroundColorKey,        qor::QORThemeTransactionTypeTextColorKey,
      qor::QORThemeInfoSectionTitleColorKey,        qor::QORThemeInfoSectionValueColorKey,
      qor::QORThemeMessageTextColorKey,             qor::QORThemeAuthInfoBackgroundColorKey,
      qor::QORThemeConfirmButtonBackgroundColorKey, qor::QORThemeConfirmButtonTextColorKey,
      qor::QORThemeCancelButtonBackgroundColorKey,  qor::QORThemeCancelButtonTextColorKey,
      qor::QORThemePinTitleTextColorKey,            qor::QORThemePinValueTextColorKey,
      qor::QORThemePinNumberButtonTextColorKey,     qor::QORThemePinNumberButtonBackgroundColorKey,
      qor::QORThemePinRemoveButtonTextColorKey,
  };
  return keys;
}

std::shared_ptr<qor::QORTheme> themeWithColors(const std::vector<const char*>& keys) {
  auto theme = qor::QORTheme::create("Acme Bank");
  platform::Json dictionary = platform::Json::object();
  // Colours follow the position in `keys`, so `colorOf` agrees only for `allThemeColorKeys()` or a
  // prefix of it.
  for (size_t i = 0; i < keys.size(); ++i) dictionary[keys[i]] = hexColor(i);
  theme->setDictonary(dictionary);
  return theme;
}

platform::Color colorOf(const char* key) {
  const auto& keys = allThemeColorKeys();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (std::string(keys[i]) == key) {
      const auto hex = hexColor(i);
      // The expected colour is read back from the hex text, so it carries the same 8-bit rounding
      // the theme received. Offsets 1, 3 and 5 skip the '#'.
      auto component = [&](size_t at) { return std::stoi(hex.substr(at, 2), nullptr, 16) / 255.0; };
      return platform::Color::colorWithRed(component(1), component(3), component(5), 1);
    }
  }
  // An unknown key fails the case and yields a default colour.
  ADD_FAILURE() << "no colour for " << key;
  return {};
}

std::shared_ptr<qor::QORAuthData> sampleAuthData(const std::string& header, const std::string& message) {
  auto data = qor::QORAuthData::create();
  data->setConfirmActionHeaderText(platform::AttributedString(header));
  data->setDescription(platform::AttributedString(message));
  data->setBiometricAlertReasonText(platform::AttributedString("Approve the payment"));
  return data;
}

ScreenTest::ScreenTest() { platform::SimulatedBiometrics::reset(); }

ScreenTest::~ScreenTest() {
  platform::SimulatedBiometrics::reset();
  // Work still queued by one case must not run in the next.
  platform::MainQueue::shared()->clear();
}

void ScreenTest::present(const std::shared_ptr<platform::ViewController>& controller) {
  screen_.root()->presentViewController(controller, false);
  // A failing `ASSERT` here returns only from `present`; the calling test keeps going.
  ASSERT_TRUE(screen_.settle());
  ASSERT_EQ(platform::topPresentedViewController(), controller);
}

void ScreenTest::drain() { platform::MainQueue::shared()->drain(); }

void ScreenTest::advance(double seconds) {
  // Queued work that falls due during the jump runs in the `drain()` that follows.
  platform::VirtualTime::advance(platform::seconds(seconds));
  drain();
}

}  // namespace qortest
