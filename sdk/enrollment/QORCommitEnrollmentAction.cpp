/*
 * Describes the commit-enrollment action to the base action machinery: its type, path and answer
 * class, and how its header and body are built. Both builders look up the data source they need by
 * type on each call. An action without a matching source still yields a header and a body, only
 * with empty members. The body's own member-count check then decides whether the request can be
 * sent.
 */
#include "qor/sdk/enrollment/QORCommitEnrollmentAction.h"

#include "qor/common/actions/QORClientActionConstants.h"
#include "qor/sdk/artifacts/QORArtifactDataSource.h"
#include "qor/sdk/authorization/QOREnrollmentRequestHeader.h"
#include "qor/sdk/authorization/internal/ActionSupport.h"
#include "qor/sdk/enrollment/QOREnrollmentIdentifiersDataSource.h"
#include "qor/sdk/enrollment/QORCommitEnrollmentActionDataSource.h"
#include "qor/sdk/enrollment/QORCommitEnrollmentRequestData.h"
#include "qor/sdk/enrollment/QORCommitEnrollmentResponse.h"

namespace qor::inline v2 {

std::shared_ptr<QORCommitEnrollmentAction> QORCommitEnrollmentAction::create() {
  return std::shared_ptr<QORCommitEnrollmentAction>(new QORCommitEnrollmentAction());
}

std::optional<int64_t> QORCommitEnrollmentAction::actionType() const { return QORClientActionTypeCommitEnrollment; }

std::optional<std::string> QORCommitEnrollmentAction::urlPath() const {
  return std::string(QORClientActionPathEnrollment);
}

QORResponseClass QORCommitEnrollmentAction::responseClass() const {
  return responseClassOf<QORCommitEnrollmentResponse>();
}

std::shared_ptr<QORBaseRequestHeader> QORCommitEnrollmentAction::createRequestHeader() {
  auto run = internal::dataSourceAs<QOREnrollmentIdentifiersDataSource>(*this);
  // Without an identifiers source the header carries no enrollment identifier.
  return QOREnrollmentRequestHeader::create(actionType(), run ? run->enrollmentId() : std::nullopt);
}

std::shared_ptr<QORBaseRequestData> QORCommitEnrollmentAction::createRequestData() {
  auto keys = internal::dataSourceAs<QORCommitEnrollmentActionDataSource>(*this);
  auto records = internal::dataSourceAs<QORArtifactDataSource>(*this);
  // Without a key source every member is empty, which leaves the body short of its seven members.
  if (!keys) return QORCommitEnrollmentRequestData::create(std::nullopt, nullptr, nullptr, {}, {}, {});
  // A key source without a record source still gets a body, with an empty record list.
  auto artifacts = records ? records->artifacts() : QORCommitEnrollmentRequestData::Records{};
  return QORCommitEnrollmentRequestData::create(keys->nonce(), keys->pubClient(), keys->pubUtility(),
                                                std::move(artifacts), keys->deviceId(), keys->externalId());
}

}  // namespace qor
