/*
 * Builds a session artifact that records a code block's SHA-256 digest and identifier, and writes
 * it into a request dictionary. The JSON form decodes the block's Base64 body, hashes it,
 * re-encodes the digest as Base64 and passes it to the field-wise factory, while requestDictionary
 * adds the identifier and hash to the shared record fields.
 */
#include "qor/sdk/artifacts/CodeBlockHashArtifact.h"

#include "qor/common/crypto/QORCryptUtilsB64.h"
#include "qor/platform/Digest.h"
#include "qor/sdk/artifacts/internal/RecordDictionary.h"

namespace qor::inline v2 {

std::shared_ptr<CodeBlockHashArtifact> CodeBlockHashArtifact::create(const std::optional<platform::Json>& codeBlock) {
  const platform::Json block = codeBlock ? *codeBlock : platform::Json();
  const platform::OptBytes body = QORCryptUtilsB64::decodeString(platform::stringMember(block, "body"));
  // When no bytes come out of the body (no block, or decoding yields nothing), the digest is that
  // of empty input, so an artifact is still made.
  const platform::Bytes digest = platform::sha256(body.value_or(platform::Bytes()));
  return create(kType, QORCryptUtilsB64::encodeDataToString(digest), platform::stringMember(block, "id"));
}

std::shared_ptr<CodeBlockHashArtifact> CodeBlockHashArtifact::create(std::optional<int64_t> type,
                                                                     std::optional<std::string> b64CodeBlockHash,
                                                                     std::optional<std::string> codeBlockId) {
  return std::make_shared<CodeBlockHashArtifact>(type, std::move(b64CodeBlockHash), std::move(codeBlockId));
}

CodeBlockHashArtifact::CodeBlockHashArtifact(std::optional<int64_t> type, std::optional<std::string> b64CodeBlockHash,
                                             std::optional<std::string> codeBlockId)
    : QORSessionArtifact(type), b64CodeBlockHash_(std::move(b64CodeBlockHash)), codeBlockId_(std::move(codeBlockId)) {}

std::optional<platform::Json> CodeBlockHashArtifact::requestDictionary() const {
  auto dictionary = internal::recordDictionary(*this, "CodeBlockArtifact");
  if (codeBlockId_) (*dictionary)["codeBlockId"] = *codeBlockId_;
  if (b64CodeBlockHash_) (*dictionary)["codeBlockHash"] = *b64CodeBlockHash_;
  return internal::withExactCount(std::move(*dictionary), 4);
}

uint32_t CodeBlockHashArtifact::getHashCode() const {
  // Mixes the two field hashes with multiplier 59 in unsigned 32-bit arithmetic, which wraps on
  // overflow rather than being undefined.
  return 59u * static_cast<uint32_t>(hashFor(b64CodeBlockHash_)) + static_cast<uint32_t>(hashFor(codeBlockId_)) +
         4041441u;
}

}  // namespace qor
