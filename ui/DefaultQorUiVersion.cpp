/*
 * Defines the library's exported version number and its version string.
 */
#include "qor/ui/DefaultQorUiVersion.h"

namespace qor::inline v2 {

const double DefaultQorUiVersionNumber = 1.0;
const char* const DefaultQorUiVersionString = "@(#)PROGRAM:DefaultQorUi  PROJECT:DefaultQorUi-1\n";

}  // namespace qor
