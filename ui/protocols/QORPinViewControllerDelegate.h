// What the PIN screen reports, on the main queue.
#pragma once

#include "qor/platform/SecretBytes.h"

#include "qor/ui/DefaultQorUiExport.h"

namespace qor::inline v2 {

class QOR_UI_EXPORT QORPinViewControllerDelegate {
 public:
  virtual ~QORPinViewControllerDelegate() = default;
  // Confirm: the PIN as entered, whatever its length. The screen keeps no copy; the receiver owns
  // the only one and lets it go (wiped) once it is sealed.
  virtual void authComplete(platform::SecretBytes pin) = 0;
  // Cancel; the PIN screen always passes false.
  virtual void authCancelWithTimeoutError(bool timeout) = 0;
};

}  // namespace qor
