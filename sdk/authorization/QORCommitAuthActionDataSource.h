// What the commit reads from its controller: the agreed secret and the records of the session,
// which the commit sends.
#pragma once

#include "qor/sdk/artifacts/QORArtifactDataSource.h"
#include "qor/sdk/authorization/QORHandshakeStep2ActionDataSource.h"

namespace qor::inline v2 {

class QORCommitAuthActionDataSource : public virtual QORHandshakeStep2ActionDataSource,
                                      public virtual QORArtifactDataSource {};

}  // namespace qor
