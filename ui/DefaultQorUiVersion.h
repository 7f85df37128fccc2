// Version of the DefaultQorUi library, as built.
#pragma once

#include "qor/ui/DefaultQorUiExport.h"

namespace qor::inline v2 {

QOR_UI_EXPORT extern const double DefaultQorUiVersionNumber;
QOR_UI_EXPORT extern const char* const DefaultQorUiVersionString;

}  // namespace qor
