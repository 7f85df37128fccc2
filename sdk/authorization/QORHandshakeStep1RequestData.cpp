/*
 * Builds the first handshake body from the nonce and the client's ECDH public key. No dictionary
 * is produced unless both are present.
 */
#include "qor/sdk/authorization/QORHandshakeStep1RequestData.h"

#include "qor/sdk/authorization/internal/BodyMembers.h"

namespace qor::inline v2 {

std::shared_ptr<QORHandshakeStep1RequestData> QORHandshakeStep1RequestData::create(platform::OptBytes nonce,
                                                                                   std::shared_ptr<QORSecretKey> pubQORDH) {
  return std::shared_ptr<QORHandshakeStep1RequestData>(new QORHandshakeStep1RequestData(std::move(nonce), std::move(pubQORDH)));
}

QORHandshakeStep1RequestData::QORHandshakeStep1RequestData(platform::OptBytes nonce, std::shared_ptr<QORSecretKey> pubQORDH)
    : QORBaseRequestData(std::move(nonce)), pubQORDH_(std::move(pubQORDH)) {}

std::optional<platform::Json> QORHandshakeStep1RequestData::requestDictionary() const {
  platform::Json dictionary = internal::baseBodyMembers(*this);
  // A null key adds no member, and the count check below catches that.
  internal::putKeyBytes(dictionary, "pubQORDH", pubQORDH_);
  // Exactly two members are required. For example, a missing nonce leaves only "pubQORDH", and the
  // result is nullopt.
  return internal::withExactCount(std::move(dictionary), 2);
}

}  // namespace qor
