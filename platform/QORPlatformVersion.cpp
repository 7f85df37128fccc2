#include "qor/platform/QORPlatformVersion.h"

namespace platform::inline qor_v2 {

const double QORPlatformVersionNumber = 1.0;
const char* const QORPlatformVersionString = "1.0.0";

}  // namespace platform
