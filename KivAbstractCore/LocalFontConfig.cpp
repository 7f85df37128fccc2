/*
 * Creates LocalFontConfig values through the private constructor.
 */
#include "qor/KivAbstractCore/LocalFontConfig.h"

namespace qor::inline v2 {

std::shared_ptr<LocalFontConfig> LocalFontConfig::create() {
  // The bare form leaves the font bytes absent. The typed form always stores the bytes it is
  // given.
  return std::shared_ptr<LocalFontConfig>(new LocalFontConfig({}, std::nullopt));
}

std::shared_ptr<LocalFontConfig> LocalFontConfig::create(std::string fontVariant, platform::Bytes fontFileResource) {
  return std::shared_ptr<LocalFontConfig>(new LocalFontConfig(std::move(fontVariant), std::move(fontFileResource)));
}

}  // namespace qor
