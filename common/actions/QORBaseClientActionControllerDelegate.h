// Hears the final status of each run of a controller.
#pragma once

#include <memory>

#include "qor/common/QORCommonExport.h"
#include "qor/common/actions/QORStatus.h"

namespace qor::inline v2 {

class QORBaseClientActionController;

class QOR_COMMON_EXPORT QORBaseClientActionControllerDelegate {
 public:
  virtual ~QORBaseClientActionControllerDelegate() = default;
  virtual void clientActionControllerFinishedWithStatus(const std::shared_ptr<QORBaseClientActionController>& controller,
                                                        QORStatus status) = 0;
};

}  // namespace qor
