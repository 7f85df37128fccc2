/*
 * Keeps an opened answer's body and then hands its "actionCodeBlock" object to `initCodeBlock`,
 * which does nothing here and builds the block in the templated subclass.
 */
#include "qor/sdk/codeblocks/QorCodeBlockResponse.h"

namespace qor::inline v2 {

std::shared_ptr<QorCodeBlockResponse> QorCodeBlockResponse::create() {
  return std::shared_ptr<QorCodeBlockResponse>(new QorCodeBlockResponse());
}

void QorCodeBlockResponse::setDecryptedBody(std::optional<platform::Json> body) {
  // The body is passed to the base by value, so this function's copy is still available for the
  // lookup below.
  QORBaseResponse::setDecryptedBody(body);
  const platform::Json* block = body ? platform::member(*body, "actionCodeBlock") : nullptr;
  // Absent or non-object input still reaches `initCodeBlock` as nullopt, and the subclass then
  // builds a block without members rather than none.
  initCodeBlock(block && block->is_object() ? std::optional<platform::Json>(*block) : std::nullopt);
}

}  // namespace qor
