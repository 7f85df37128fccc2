/*
 * Registers the three button classes under the names that layouts use, so a layout naming one of
 * them can build it.
 */
#include "qor/common/ui/QORCommonClasses.h"

#include <mutex>

#include "qor/common/ui/QOREllipticButton.h"
#include "qor/common/ui/QORFlatEllipticButton.h"
#include "qor/common/ui/QORRoundButton.h"
#include "qor/platform/ui/ClassRegistry.h"

namespace qor::inline v2 {

void registerQORCommonClasses() {
  static std::once_flag once;
  // call_once makes repeated or concurrent calls register only once.
  std::call_once(once, [] {
    platform::ClassRegistry::registerClass<QOREllipticButton>("QOREllipticButton");
    platform::ClassRegistry::registerClass<QORFlatEllipticButton>("QORFlatEllipticButton");
    platform::ClassRegistry::registerClass<QORRoundButton>("QORRoundButton");
  });
}

}  // namespace qor
