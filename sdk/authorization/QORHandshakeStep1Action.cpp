/*
 * Drives the first handshake step. The header uses a fresh AES key and the stored enrollment
 * identifier, and the body carries the nonce and the client's ECDH public key. The answer's body
 * key is recovered from the outer "skVTN" member with the client's RSA private key. The data
 * source is looked up afresh through the weak reference on each call, so it can be gone between
 * calls.
 */
#include "qor/sdk/authorization/QORHandshakeStep1Action.h"

#include "qor/common/actions/QORClientActionConstants.h"
#include "qor/common/crypto/QORCryptUtilsAsymmetric.h"
#include "qor/common/crypto/QORCryptUtilsB64.h"
#include "qor/sdk/authorization/QOREnrollmentRequestHeader.h"
#include "qor/sdk/authorization/QORHandshakeStep1RequestData.h"
#include "qor/sdk/authorization/QORHandshakeStep1Response.h"
#include "qor/sdk/authorization/internal/ActionSupport.h"

namespace qor::inline v2 {

std::shared_ptr<QORHandshakeStep1Action> QORHandshakeStep1Action::create() {
  return std::shared_ptr<QORHandshakeStep1Action>(new QORHandshakeStep1Action());
}

std::optional<int64_t> QORHandshakeStep1Action::actionType() const { return QORClientActionTypeHandshakeStep1; }

std::optional<std::string> QORHandshakeStep1Action::urlPath() const { return std::string(QORClientActionPathAuth); }

QORResponseClass QORHandshakeStep1Action::responseClass() const { return responseClassOf<QORHandshakeStep1Response>(); }

std::shared_ptr<QORBaseRequestHeader> QORHandshakeStep1Action::createRequestHeader() {
  return QOREnrollmentRequestHeader::create(actionType());
}

std::shared_ptr<QORBaseRequestData> QORHandshakeStep1Action::createRequestData() {
  auto source = step1DataSource();
  // Without a data source the body is still built, but with no members, so its dictionary comes
  // out as nullopt.
  if (!source) return QORHandshakeStep1RequestData::create(std::nullopt, nullptr);
  return QORHandshakeStep1RequestData::create(source->nonce(), source->pubQORDH());
}

std::shared_ptr<QORSecretKey> QORHandshakeStep1Action::bodyKeyForResponse(const std::shared_ptr<QORBaseResponse>& response) {
  auto answer = std::dynamic_pointer_cast<QORHandshakeStep1Response>(response);
  auto source = step1DataSource();
  // Any missing piece yields nullptr instead of a key: an answer of another type, no "skVTN", or
  // no data source.
  if (!answer || !answer->skVTN() || !source) return nullptr;
  // "skVTN" is Base64 text; it is decoded first, then opened with the client's RSA private key.
  auto key = QORCryptUtilsAsymmetric::decryptData(QORCryptUtilsB64::decodeString(answer->skVTN()), source->prvClient());
  // A failed decryption returns nullptr before any key object is made.
  if (!key) return nullptr;
  return QORSecretKey::adopt(std::move(key), 0);
}

std::shared_ptr<QORHandshakeStep1ActionDataSource> QORHandshakeStep1Action::step1DataSource() const {
  return internal::dataSourceAs<QORHandshakeStep1ActionDataSource>(*this);
}

}  // namespace qor
