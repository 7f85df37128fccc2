/*
 * Drives prepare authorization. The header and both directions of the body use the agreed secret,
 * and the body comes from the base action since no override is given. Each answer's code block is
 * kept as two records, a hash record and a calls record. Records accumulate across answers and are
 * handed out as a copy of the list.
 */
#include "qor/sdk/authorization/QORPrepareAuthAction.h"

#include "qor/common/actions/QORClientActionConstants.h"
#include "qor/sdk/artifacts/CodeBlockHashArtifact.h"
#include "qor/sdk/artifacts/QORCodeBlockCallsArtifact.h"
#include "qor/sdk/authorization/QORAuthRequest.h"
#include "qor/sdk/authorization/QorPrepareAuthResponse.h"
#include "qor/sdk/authorization/internal/ActionSupport.h"

namespace qor::inline v2 {

std::shared_ptr<QORPrepareAuthAction> QORPrepareAuthAction::create() {
  return std::shared_ptr<QORPrepareAuthAction>(new QORPrepareAuthAction());
}

std::optional<int64_t> QORPrepareAuthAction::actionType() const { return QORClientActionTypePrepareAuth; }

std::optional<std::string> QORPrepareAuthAction::urlPath() const { return std::string(QORClientActionPathAuth); }

QORRequestClass QORPrepareAuthAction::requestClass() const { return requestClassOf<QORAuthRequest>(); }

QORResponseClass QORPrepareAuthAction::responseClass() const { return responseClassOf<QorPrepareAuthResponse>(); }

std::shared_ptr<QORBaseRequestHeader> QORPrepareAuthAction::createRequestHeader() {
  return internal::agreedSecretHeader(*this);
}

std::shared_ptr<QORSecretKey> QORPrepareAuthAction::bodyKeyForResponse(const std::shared_ptr<QORBaseResponse>&) {
  return internal::agreedSecret(*this);
}

void QORPrepareAuthAction::responseReceived(const std::shared_ptr<QORBaseResponse>& response) {
  // The block is taken exactly as received in the opened body. A missing or non-object block
  // reaches both records as nullopt.
  const auto codeBlock = internal::rawCodeBlock(response);
  // The hash record goes first and the calls record second, and that order is kept in the list.
  sessionArtifacts_.push_back(CodeBlockHashArtifact::create(codeBlock));
  sessionArtifacts_.push_back(QORCodeBlockCallsArtifact::create(codeBlock));
}

}  // namespace qor
