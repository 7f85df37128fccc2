// The commit-enrollment answer: beside the sealed body, signature and status it carries, at its top
// level, the enrollment token "skVTN" whose presence marks the device enrolled. Used on the queue of
// the action that received it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "qor/platform/SecretBytes.h"

#include "qor/common/request/QORBaseResponse.h"

namespace qor::inline v2 {

class QORCommitEnrollmentResponse : public QORBaseResponse {
 public:
  static std::shared_ptr<QORCommitEnrollmentResponse> create();

  // nullopt when the answer has none or it is not text.
  const platform::OptSecretBytes& skVTN() const { return skVTN_; }

  // "skVTN" of the outer answer (not of the sealed body), taken out before the rest is read.
  bool answerHoldsSecrets() const override { return true; }
  void takeAnswerSecrets(platform::SecretJson& answer) override;

 protected:
  QORCommitEnrollmentResponse() = default;

 private:
  platform::OptSecretBytes skVTN_;
};

}  // namespace qor
