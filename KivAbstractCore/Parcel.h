// A value that crosses to the cross-platform UI module as JSON text.
#pragma once

#include <string>

#include "qor/KivAbstractCore/KivAbstractCoreExport.h"

namespace qor::inline v2 {

class KIV_EXPORT Parcel {
 public:
  virtual ~Parcel() = default;
  // The parcel's JSON text: always valid UTF-8, members in no fixed order.
  virtual std::string pack() const = 0;
};

}  // namespace qor
