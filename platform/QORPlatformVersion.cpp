#include "qor/platform/QORPlatformVersion.h"

namespace platform::inline qor_v2 {

// The package's release, from the build.
const double QORPlatformVersionNumber = QOR_VERSION_MAJOR;
const char* const QORPlatformVersionString = QOR_VERSION;

}  // namespace platform
