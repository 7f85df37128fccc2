/*
 * Drives the second handshake step, which sends both ECDH public keys. Both header and body key
 * come from the shared helpers, which read the data source's agreed secret on every call. The
 * answer is opened with that same secret. No response class is overridden, so the base action's
 * choice applies.
 */
#include "qor/sdk/authorization/QORHandshakeStep2Action.h"

#include "qor/common/actions/QORClientActionConstants.h"
#include "qor/sdk/authorization/QORAuthRequest.h"
#include "qor/sdk/authorization/QORHandshakeStep2RequestData.h"
#include "qor/sdk/authorization/internal/ActionSupport.h"

namespace qor::inline v2 {

std::shared_ptr<QORHandshakeStep2Action> QORHandshakeStep2Action::create() {
  return std::shared_ptr<QORHandshakeStep2Action>(new QORHandshakeStep2Action());
}

std::optional<int64_t> QORHandshakeStep2Action::actionType() const { return QORClientActionTypeHandshakeStep2; }

std::optional<std::string> QORHandshakeStep2Action::urlPath() const { return std::string(QORClientActionPathAuth); }

// Step one keeps the base request class; this step uses the authorization request.
QORRequestClass QORHandshakeStep2Action::requestClass() const { return requestClassOf<QORAuthRequest>(); }

std::shared_ptr<QORBaseRequestHeader> QORHandshakeStep2Action::createRequestHeader() {
  return internal::agreedSecretHeader(*this);
}

std::shared_ptr<QORBaseRequestData> QORHandshakeStep2Action::createRequestData() {
  auto source = step2DataSource();
  // With no data source the body has no members, so its dictionary is nullopt.
  if (!source) return QORHandshakeStep2RequestData::create(std::nullopt, nullptr, nullptr);
  return QORHandshakeStep2RequestData::create(source->nonce(), source->pubQORDH(), source->pubVTNDH());
}

// The answer itself is not consulted. The key is the agreed secret, or nullptr once the data
// source is gone.
std::shared_ptr<QORSecretKey> QORHandshakeStep2Action::bodyKeyForResponse(const std::shared_ptr<QORBaseResponse>&) {
  return internal::agreedSecret(*this);
}

std::shared_ptr<QORHandshakeStep2ActionDataSource> QORHandshakeStep2Action::step2DataSource() const {
  return internal::dataSourceAs<QORHandshakeStep2ActionDataSource>(*this);
}

}  // namespace qor
