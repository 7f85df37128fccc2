/*
 * Moves the enrollment token out of the outer answer into a secret holder and erases it there, so
 * the rest of the answer is read without it.
 */
#include "qor/sdk/enrollment/QORCommitEnrollmentResponse.h"

namespace qor::inline v2 {

std::shared_ptr<QORCommitEnrollmentResponse> QORCommitEnrollmentResponse::create() {
  return std::shared_ptr<QORCommitEnrollmentResponse>(new QORCommitEnrollmentResponse());
}

void QORCommitEnrollmentResponse::takeAnswerSecrets(platform::SecretJson& answer) {
  skVTN_ = platform::secretStringMember(answer, "skVTN");
  if (answer.is_object()) answer.erase("skVTN");
}

}  // namespace qor
