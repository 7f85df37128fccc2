// Version of the QORPlatform library, as built.
#pragma once

#include "qor/platform/QORPlatformExport.h"

namespace platform::inline qor_v2 {

QOR_PLATFORM_EXPORT extern const double QORPlatformVersionNumber;
QOR_PLATFORM_EXPORT extern const char* const QORPlatformVersionString;

}  // namespace platform
