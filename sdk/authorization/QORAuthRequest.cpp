/*
 * Seals each request body with the agreed ECDH secret and IV that its QORAuthRequestHeader
 * carries.
 */
#include "qor/sdk/authorization/QORAuthRequest.h"

#include "qor/common/crypto/QORCryptUtilsSymmetric.h"
#include "qor/sdk/authorization/QORAuthRequestHeader.h"

namespace qor::inline v2 {

std::shared_ptr<QORAuthRequest> QORAuthRequest::create() {
  return std::shared_ptr<QORAuthRequest>(new QORAuthRequest());
}

platform::OptBytes QORAuthRequest::encryptRequestData(const platform::OptSecretBytes& data) const {
  auto header = std::dynamic_pointer_cast<QORAuthRequestHeader>(this->header());
  // A missing body or a header of another kind yields nullopt instead of unsealed bytes.
  if (!data || !header) return std::nullopt;
  return QORCryptUtilsSymmetric::encryptData(data, header->sharedSecretDh(), header->nIV());
}

}  // namespace qor
