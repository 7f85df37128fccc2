/*
 * Registers the two presentation classes with the platform class registry, under the
 * native-screens bundle identifier, once per process.
 */
#include "qor/sdk/presentation/QORPresentationClasses.h"

#include <mutex>

#include "qor/platform/ui/ClassRegistry.h"
#include "qor/sdk/presentation/QORAuthButton.h"
#include "qor/sdk/presentation/QORAuthViewController.h"
#include "qor/ui/resources/QORNativeScreens.h"

namespace qor::inline v2 {

void registerQORPresentationClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    // If a registration throws, call_once leaves the flag unset, so the next call tries the whole
    // block again.
    registerDefaultQorUiResources();
    const std::string bundleId = kQORNativeScreensBundleIdentifier;
    platform::ClassRegistry::registerClass<QORAuthViewController>(QORAuthViewController::kClassName, bundleId);
    platform::ClassRegistry::registerClass<QORAuthButton>(QORAuthButton::kClassName, bundleId);
  });
}

}  // namespace qor
