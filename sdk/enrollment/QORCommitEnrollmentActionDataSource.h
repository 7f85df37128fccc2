// What the commit enrollment reads from its controller besides the run's nonce and identifiers: the
// two public keys of the enrollment. The records come through QORArtifactDataSource, which the
// controller also adopts.
#pragma once

#include <memory>

#include "qor/common/crypto/QORSecretKey.h"
#include "qor/sdk/enrollment/QOREnrollmentIdentifiersDataSource.h"

namespace qor::inline v2 {

class QORCommitEnrollmentActionDataSource : public virtual QOREnrollmentIdentifiersDataSource {
 public:
  virtual std::shared_ptr<QORSecretKey> pubClient() const = 0;
  virtual std::shared_ptr<QORSecretKey> pubUtility() const = 0;
};

}  // namespace qor
