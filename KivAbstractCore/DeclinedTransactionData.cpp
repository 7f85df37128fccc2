/*
 * Creates DeclinedTransactionData through its private constructor, so callers only ever get one
 * inside a shared_ptr.
 */
#include "qor/KivAbstractCore/DeclinedTransactionData.h"

namespace qor::inline v2 {

std::shared_ptr<DeclinedTransactionData> DeclinedTransactionData::create(bool didUserForgetPin) {
  return std::shared_ptr<DeclinedTransactionData>(new DeclinedTransactionData(didUserForgetPin));
}

}  // namespace qor
