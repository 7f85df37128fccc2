// Marker of a font configuration handed to the module (LocalStorageCustomFontConfig adopts it).
// Polymorphic only so that a receiver can test the concrete type with dynamic_cast.
#pragma once

#include "qor/KivAbstractCore/KivAbstractCoreExport.h"

namespace qor::inline v2 {

class KIV_EXPORT CustomFontConfig {
 public:
  virtual ~CustomFontConfig() = default;
};

}  // namespace qor
