/*
 * Reads the enrollment members from the decoded body; `create` goes through `make`, so this
 * override runs once the object is fully built.
 */
#include "qor/sdk/codeblocks/EnrollmentActionCodeBlock.h"

namespace qor::inline v2 {

std::shared_ptr<EnrollmentActionCodeBlock> EnrollmentActionCodeBlock::create(
    const std::optional<platform::Json>& dictionary) {
  return make<EnrollmentActionCodeBlock>(dictionary);
}

void EnrollmentActionCodeBlock::initBody(const std::optional<platform::Json>& body) {
  if (!body) return;
  pubSPS_ = platform::stringMember(*body, "pubSPS");
  pubStorageInitial_ = platform::stringMember(*body, "pubStorageInitial");
  // A JSON boolean true is not text, so it reads as absent and gives false; only the text "true"
  // sets the flag.
  screenshotEnabled_ = platform::stringMember(*body, "screenshotEnabled") == "true";
}

}  // namespace qor
