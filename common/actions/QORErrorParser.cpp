/*
 * Maps a transport error code to an action status through a fixed switch; any code not listed
 * gives QORStatusUndefined.
 */
#include "qor/common/actions/QORErrorParser.h"

namespace qor::inline v2 {

QORStatus QORErrorParser::parseErrorCode(int64_t errorCode) const {
  switch (errorCode) {
    case 17: return QORStatusInternalCommonError;
    case -9: return QORStatusNoInternetConnection;
    case -1: return QORStatusHasActiveSession;
    default: return QORStatusUndefined;
  }
}

}  // namespace qor
