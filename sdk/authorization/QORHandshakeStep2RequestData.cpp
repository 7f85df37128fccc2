/*
 * Builds the second handshake body by extending the first step's data with the server's ECDH
 * public key as received. The dictionary is rebuilt from scratch rather than from the parent's, so
 * all three members are checked together.
 */
#include "qor/sdk/authorization/QORHandshakeStep2RequestData.h"

#include "qor/sdk/authorization/internal/BodyMembers.h"

namespace qor::inline v2 {

std::shared_ptr<QORHandshakeStep2RequestData> QORHandshakeStep2RequestData::create(platform::OptBytes nonce,
                                                                                   std::shared_ptr<QORSecretKey> pubQORDH,
                                                                                   std::shared_ptr<QORSecretKey> pubVTNDH) {
  return std::shared_ptr<QORHandshakeStep2RequestData>(
      new QORHandshakeStep2RequestData(std::move(nonce), std::move(pubQORDH), std::move(pubVTNDH)));
}

QORHandshakeStep2RequestData::QORHandshakeStep2RequestData(platform::OptBytes nonce,
                                                           std::shared_ptr<QORSecretKey> pubQORDH,
                                                           std::shared_ptr<QORSecretKey> pubVTNDH)
    : QORHandshakeStep1RequestData(std::move(nonce), std::move(pubQORDH)), pubVTNDH_(std::move(pubVTNDH)) {}

std::optional<platform::Json> QORHandshakeStep2RequestData::requestDictionary() const {
  platform::Json dictionary = internal::baseBodyMembers(*this);
  // The client key is read through the parent's accessor, because the parent's field is private.
  internal::putKeyBytes(dictionary, "pubQORDH", pubQORDH());
  internal::putKeyBytes(dictionary, "pubVTNDH", pubVTNDH_);
  // Three members are required. For example, a missing server key leaves two and the result is
  // nullopt, even though the parent's own dictionary would be complete.
  return internal::withExactCount(std::move(dictionary), 3);
}

}  // namespace qor
