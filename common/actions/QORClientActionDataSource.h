// What an action reads from its controller: the nonce of the run. Flows refine it with the values
// their actions need. Asked on the action's queue.
#pragma once

#include "qor/common/QORCommonExport.h"
#include "qor/platform/Bytes.h"

namespace qor::inline v2 {

class QOR_COMMON_EXPORT QORClientActionDataSource {
 public:
  virtual ~QORClientActionDataSource() = default;
  virtual platform::OptBytes nonce() const = 0;
};

}  // namespace qor
