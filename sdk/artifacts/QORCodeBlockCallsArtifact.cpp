/*
 * Turns an answer's code block into a calls record that keeps only the block's "id", and builds
 * its dictionary with a "calls" array that is always empty.
 */
#include "qor/sdk/artifacts/QORCodeBlockCallsArtifact.h"

#include "qor/sdk/artifacts/internal/RecordDictionary.h"

namespace qor::inline v2 {

std::shared_ptr<QORCodeBlockCallsArtifact> QORCodeBlockCallsArtifact::create(
    const std::optional<platform::Json>& codeBlock) {
  return std::make_shared<QORCodeBlockCallsArtifact>(codeBlock ? platform::stringMember(*codeBlock, "id")
                                                               : std::nullopt);
}

QORCodeBlockCallsArtifact::QORCodeBlockCallsArtifact(std::optional<std::string> codeBlockId)
    : QORSessionArtifact(kType), codeBlockId_(std::move(codeBlockId)) {}

std::optional<platform::Json> QORCodeBlockCallsArtifact::requestDictionary() const {
  auto dictionary = internal::recordDictionary(*this, "CallArtifact");
  if (codeBlockId_) (*dictionary)["codeBlockId"] = *codeBlockId_;
  (*dictionary)["calls"] = platform::Json::array();
  // withExactCount keeps the dictionary only with four members, so a record without an id yields
  // nullopt.
  return internal::withExactCount(std::move(*dictionary), 4);
}

uint32_t QORCodeBlockCallsArtifact::getHashCode() const {
  // Unsigned arithmetic wraps modulo 2^32; e.g. h = 2 gives 118 + 4048404 = 4048522.
  return 59u * static_cast<uint32_t>(hashFor(codeBlockId_)) + 4048404u;
}

}  // namespace qor
