// Version of the KivAbstractCore library, as built.
#pragma once

#include "qor/KivAbstractCore/KivAbstractCoreExport.h"

namespace qor::inline v2 {

KIV_EXPORT extern const double KivAbstractCoreVersionNumber;
KIV_EXPORT extern const char* const KivAbstractCoreVersionString;

}  // namespace qor
