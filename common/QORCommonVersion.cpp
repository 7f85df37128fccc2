#include "qor/common/QORCommonVersion.h"

namespace qor::inline v2 {

// The package's release, from the build.
const double QORCommonVersionNumber = QOR_VERSION_MAJOR;
const char* const QORCommonVersionString = QOR_VERSION;

}  // namespace qor
