// Version of the QOR library, as built.
#pragma once

#include "qor/sdk/QORExport.h"

namespace qor::inline v2 {

QOR_EXPORT extern const double QORVersionNumber;
QOR_EXPORT extern const char* const QORVersionString;

}  // namespace qor
