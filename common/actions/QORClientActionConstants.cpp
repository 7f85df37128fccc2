/*
 * URL paths the actions append to the host: enrollment, auth and device information share one, and
 * the tenant actions use another.
 */
#include "qor/common/actions/QORClientActionConstants.h"

namespace qor::inline v2 {

const char* const QORClientActionPathEnrollment = "/vtn-service/rest/actions";
const char* const QORClientActionPathAuth = "/vtn-service/rest/actions";
const char* const QORClientActionPathDeviceInfo = "/vtn-service/rest/actions";
const char* const QORClientActionPathLinkTenant = "/gateway/app";

}  // namespace qor
