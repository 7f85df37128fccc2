// Version of the QORCommon library, as built.
#pragma once

#include "qor/common/QORCommonExport.h"

namespace qor::inline v2 {

QOR_COMMON_EXPORT extern const double QORCommonVersionNumber;
QOR_COMMON_EXPORT extern const char* const QORCommonVersionString;

}  // namespace qor
