/*
 * Builds the commit step of an authorization on top of the prepare action. Its body carries the
 * nonce and the session records that come from its weakly held data source.
 */
#include "qor/sdk/authorization/QORCommitAuthAction.h"

#include "qor/common/actions/QORClientActionConstants.h"
#include "qor/sdk/authorization/QORCommitAuthRequestData.h"
#include "qor/sdk/authorization/internal/ActionSupport.h"

namespace qor::inline v2 {

std::shared_ptr<QORCommitAuthAction> QORCommitAuthAction::create() {
  return std::shared_ptr<QORCommitAuthAction>(new QORCommitAuthAction());
}

std::optional<int64_t> QORCommitAuthAction::actionType() const { return QORClientActionTypeCommitAuth; }

QORResponseClass QORCommitAuthAction::responseClass() const { return responseClassOf<QORBaseResponse>(); }

std::shared_ptr<QORBaseRequestData> QORCommitAuthAction::createRequestData() {
  auto source = commitDataSource();
  // The data source is held weakly and may be gone. The body is then still built, but with no
  // nonce and no records.
  if (!source) return QORCommitAuthRequestData::create(std::nullopt, {});
  return QORCommitAuthRequestData::create(source->nonce(), source->artifacts());
}

std::shared_ptr<QORCommitAuthActionDataSource> QORCommitAuthAction::commitDataSource() const {
  return internal::dataSourceAs<QORCommitAuthActionDataSource>(*this);
}

}  // namespace qor
