// The module's calls back into the system. The module finds its handler as the `nativeHandler` of
// the KivData it was given, and calls it on the main queue; an implementation keeps no lock of its own.
#pragma once

#include <memory>
#include <string>

#include "qor/KivAbstractCore/KivAbstractCoreExport.h"
#include "qor/platform/Json.h"
#include "qor/platform/SecretBytes.h"

namespace qor::inline v2 {

class DeclinedTransactionData;

class KIV_EXPORT NativeHandler {
 public:
  virtual ~NativeHandler() = default;

  virtual void waterMarkScreenWithBitmap(const platform::Json& bitmap) = 0;
  // `data` is the user's answer value as UTF-8 text (the PIN the module took, or what its screen
  // answers). It is a secret: the system takes it over and wipes it once it is sealed, so the
  // module should keep no copy of its own (make it with SecretBytes::takeFrom, which wipes the
  // source).
  virtual void approveTransactionWithData(platform::SecretBytes data) = 0;
  virtual void declineTransaction() = 0;
  virtual void onScreenReady() = 0;
  virtual void detectOverlay() = 0;
  virtual void onBackButtonPressed() = 0;
  virtual void invalidMethodCallWithMethodName(const std::string& methodName) = 0;
  virtual void declineTransactionWithData(std::shared_ptr<DeclinedTransactionData> data) = 0;
};

}  // namespace qor
