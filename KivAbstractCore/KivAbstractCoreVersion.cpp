/*
 * Defines the library's version number and version string constants.
 */
#include "qor/KivAbstractCore/KivAbstractCoreVersion.h"

namespace qor::inline v2 {

const double KivAbstractCoreVersionNumber = 1.0;
const char* const KivAbstractCoreVersionString = "@(#)PROGRAM:KivAbstractCore  PROJECT:KivAbstractCore-1\n";

}  // namespace qor
