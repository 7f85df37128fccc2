/*
 * Creates LocalStorageCustomFontConfig values. The list is moved in, so its LocalFontConfig
 * pointers still refer to the caller's objects.
 */
#include "qor/KivAbstractCore/LocalStorageCustomFontConfig.h"

namespace qor::inline v2 {

// Delegates with an empty list.
std::shared_ptr<LocalStorageCustomFontConfig> LocalStorageCustomFontConfig::create() { return create({}); }

std::shared_ptr<LocalStorageCustomFontConfig> LocalStorageCustomFontConfig::create(FontConfigList fontConfigList) {
  return std::shared_ptr<LocalStorageCustomFontConfig>(new LocalStorageCustomFontConfig(std::move(fontConfigList)));
}

}  // namespace qor
