/*
 * Parses the first handshake answer. The RSA-sealed body key is read from the outer dictionary,
 * and only the server's ECDH key is kept from the opened body.
 */
#include "qor/sdk/authorization/QORHandshakeStep1Response.h"

namespace qor::inline v2 {

std::shared_ptr<QORHandshakeStep1Response> QORHandshakeStep1Response::create() {
  return std::shared_ptr<QORHandshakeStep1Response>(new QORHandshakeStep1Response());
}

void QORHandshakeStep1Response::setResponseDictionary(const platform::Json& dictionary) {
  // The base members are set first, as for any answer.
  QORBaseResponse::setResponseDictionary(dictionary);
  skVTN_ = platform::stringMember(dictionary, "skVTN");
}

void QORHandshakeStep1Response::setDecryptedBody(std::optional<platform::Json> body) {
  // A missing body clears the key rather than leaving an older value; the body itself is dropped.
  pubVTNDHBase64_ = body ? platform::stringMember(*body, "pubVTNDH") : std::nullopt;
}

}  // namespace qor
