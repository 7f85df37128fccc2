/*
 * Defines the library's exported version number and version string constants.
 */
#include "qor/sdk/QORVersion.h"

namespace qor::inline v2 {

const double QORVersionNumber = 1.0;
const char* const QORVersionString = "@(#)PROGRAM:QOR  PROJECT:QOR-1\n";

}  // namespace qor
