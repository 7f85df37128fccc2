/*
 * Registers the screens' classes, storyboards and nibs in a bundle of their own, once per process,
 * and builds screens from that bundle's storyboards. instantiateNativeScreen calls the
 * registration itself, so a screen factory needs no setup step of its own. Registration has to
 * come first, because the storyboard lookup finds the bundle through the registry that
 * registerBundle fills.
 */
#include "qor/ui/resources/QORNativeScreens.h"

#include <mutex>

#include "qor/common/ui/QORCommonClasses.h"
#include "qor/platform/SystemLog.h"
#include "qor/platform/ui/Bundle.h"
#include "qor/platform/ui/ClassRegistry.h"
#include "qor/platform/ui/Storyboard.h"
#include "qor/platform/ui/ViewController.h"
#include "qor/ui/biometric/QORBiometricAuthViewController.h"
#include "qor/ui/confirm/QORAuthInfo.h"
#include "qor/ui/confirm/QORCommitAuthViewController.h"
#include "qor/ui/enrollment/QOREnrollmentViewController.h"
#include "qor/ui/pin/QORKeyboard.h"
#include "qor/ui/pin/QORKeyboardButton.h"
#include "qor/ui/pin/QORPinViewController.h"
#include "qor/ui/resources/internal/NativeScreenLayouts.h"

namespace qor::inline v2 {

const char* const kQORNativeScreensBundleIdentifier = "com.qor.DefaultQorUi";
const char* const kQORAuthStoryboardName = "QORAuthViewController";
const char* const kQOREnrollmentStoryboardName = "QOREnrollmentViewController";

void registerDefaultQorUiResources() {
  // call_once makes repeated or concurrent calls register the classes and the bundle only once.
  static std::once_flag once;
  std::call_once(once, [] {
    using platform::ClassRegistry;
    // The shared classes first, then each screen and control under this bundle's identifier, so
    // the layouts can name them.
    registerQORCommonClasses();
    const std::string bundleId = kQORNativeScreensBundleIdentifier;
    ClassRegistry::registerClass<QORPinViewController>("QORPinViewController", bundleId);
    ClassRegistry::registerClass<QORBiometricAuthViewController>("QORBiometricAuthViewController", bundleId);
    ClassRegistry::registerClass<QORCommitAuthViewController>("QORCommitAuthViewController", bundleId);
    ClassRegistry::registerClass<QOREnrollmentViewController>("QOREnrollmentViewController", bundleId);
    ClassRegistry::registerClass<QORKeyboard>("QORKeyboard", bundleId);
    ClassRegistry::registerClass<QORKeyboardButton>("QORKeyboardButton", bundleId);
    ClassRegistry::registerClass<QORAuthInfo>("QORAuthInfo", bundleId);

    // The storyboards and nibs are attached before registerBundle makes the bundle findable by its
    // identifier.
    auto bundle = platform::Bundle::create(bundleId);
    bundle->addStoryboard(kQORAuthStoryboardName, internal::authStoryboardScenes());
    bundle->addStoryboard(kQOREnrollmentStoryboardName, internal::enrollmentStoryboardScenes());
    bundle->addNib("QORKeyboard", {internal::keyboardNib()});
    bundle->addNib("QORAuthInfo", {internal::authInfoNib()});
    platform::Bundle::registerBundle(bundle);
  });
}

std::shared_ptr<platform::ViewController> instantiateNativeScreen(const std::string& storyboard,
                                                                  const std::string& identifier) {
  // Safe to repeat: after the first call this returns at once.
  registerDefaultQorUiResources();
  auto bundle = platform::Bundle::bundleWithIdentifier(kQORNativeScreensBundleIdentifier);
  // Without the bundle the platform would look in the main bundle; the screens live only in ours.
  auto layouts = bundle ? platform::Storyboard::storyboardWithName(storyboard, bundle) : nullptr;
  // A missing bundle or storyboard is logged as a warning and gives nullptr, which
  // controllerWithTheme passes on.
  if (!layouts) {
    platform::systemLog(platform::LogLevel::warning,
                        "No storyboard " + storyboard + " in the bundle " + kQORNativeScreensBundleIdentifier);
    return nullptr;
  }
  // The identifier is the scene's name, such as a screen class's kClassName.
  return layouts->instantiateViewControllerWithIdentifier(identifier);
}

}  // namespace qor
