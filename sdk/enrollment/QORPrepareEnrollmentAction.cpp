/*
 * Describes the prepare-enrollment exchange to the base client action: its type, path and answer
 * class, and a request header carrying the run's enrollment identifier. Once the answer arrives,
 * two session records are derived from the same code block and kept for artifacts() to hand back.
 */
#include "qor/sdk/enrollment/QORPrepareEnrollmentAction.h"

#include "qor/common/actions/QORClientActionConstants.h"
#include "qor/sdk/artifacts/CodeBlockHashArtifact.h"
#include "qor/sdk/artifacts/QORCodeBlockCallsArtifact.h"
#include "qor/sdk/authorization/QOREnrollmentRequestHeader.h"
#include "qor/sdk/authorization/internal/ActionSupport.h"
#include "qor/sdk/enrollment/QOREnrollmentIdentifiersDataSource.h"
#include "qor/sdk/enrollment/QORPrepareEnrollmentResponse.h"

namespace qor::inline v2 {

std::shared_ptr<QORPrepareEnrollmentAction> QORPrepareEnrollmentAction::create() {
  return std::shared_ptr<QORPrepareEnrollmentAction>(new QORPrepareEnrollmentAction());
}

std::optional<int64_t> QORPrepareEnrollmentAction::actionType() const { return QORClientActionTypePrepareEnrollment; }

std::optional<std::string> QORPrepareEnrollmentAction::urlPath() const {
  return std::string(QORClientActionPathEnrollment);
}

QORResponseClass QORPrepareEnrollmentAction::responseClass() const {
  return responseClassOf<QORPrepareEnrollmentResponse>();
}

std::shared_ptr<QORBaseRequestHeader> QORPrepareEnrollmentAction::createRequestHeader() {
  // The data source is cast to the identifiers interface; when it is gone or of another kind, the
  // header is built with no enrollment identifier.
  auto run = internal::dataSourceAs<QOREnrollmentIdentifiersDataSource>(*this);
  return QOREnrollmentRequestHeader::create(actionType(), run ? run->enrollmentId() : std::nullopt);
}

void QORPrepareEnrollmentAction::responseReceived(const std::shared_ptr<QORBaseResponse>& response) {
  const auto codeBlock = internal::rawCodeBlock(response);
  sessionArtifacts_.push_back(CodeBlockHashArtifact::create(codeBlock));
  sessionArtifacts_.push_back(QORCodeBlockCallsArtifact::create(codeBlock));
}

}  // namespace qor
