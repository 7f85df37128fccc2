// The prepare-authorization answer: its code block carries the transaction to show.
#pragma once

#include <memory>

#include "qor/sdk/codeblocks/PrepareAuthActionCodeBlock.h"
#include "qor/sdk/codeblocks/QorCodeBlockResponse.h"

namespace qor::inline v2 {

class QorPrepareAuthResponse : public QorCodeBlockResponseWith<PrepareAuthActionCodeBlock> {
 public:
  static std::shared_ptr<QorPrepareAuthResponse> create() {
    return std::shared_ptr<QorPrepareAuthResponse>(new QorPrepareAuthResponse());
  }

 protected:
  QorPrepareAuthResponse() = default;
};

}  // namespace qor
