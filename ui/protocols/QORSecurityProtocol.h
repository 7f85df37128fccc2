// A screen that hides its secret content while the app is not active. The facade tells the screen
// on top when the app resigns (true) and comes back (false). Main queue.
#pragma once

#include "qor/ui/DefaultQorUiExport.h"

namespace qor::inline v2 {

class QOR_UI_EXPORT QORSecurityProtocol {
 public:
  virtual ~QORSecurityProtocol() = default;
  virtual void setDataHidden(bool hidden) = 0;
};

}  // namespace qor
