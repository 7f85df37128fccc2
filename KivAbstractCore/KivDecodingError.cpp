/*
 * Defines the domain text that each decoding failure's error carries.
 */
#include "qor/KivAbstractCore/KivDecodingError.h"

namespace qor::inline v2 {

const char* const KivDecodingErrorDomain = "KivAbstractCore.DecodingError";

}  // namespace qor
