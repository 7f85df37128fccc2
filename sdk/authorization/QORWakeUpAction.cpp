/*
 * Drives the wake-up, the first exchange of an authorization. The header uses a fresh AES key and
 * the stored enrollment identifier. The body carries the nonce, the push's session identifier and
 * the records gathered so far. Each answer appends exactly one code-block hash record, built from
 * the hash kept at parse time when there is one, else from the raw block.
 */
#include "qor/sdk/authorization/QORWakeUpAction.h"

#include "qor/common/actions/QORClientActionConstants.h"
#include "qor/sdk/artifacts/CodeBlockHashArtifact.h"
#include "qor/sdk/authorization/QOREnrollmentRequestHeader.h"
#include "qor/sdk/authorization/QORWakeUpRequestData.h"
#include "qor/sdk/authorization/QORWakeUpResponse.h"
#include "qor/sdk/authorization/internal/ActionSupport.h"

namespace qor::inline v2 {

std::shared_ptr<QORWakeUpAction> QORWakeUpAction::create() {
  return std::shared_ptr<QORWakeUpAction>(new QORWakeUpAction());
}

std::optional<int64_t> QORWakeUpAction::actionType() const { return QORClientActionTypeWakeUp; }

std::optional<std::string> QORWakeUpAction::urlPath() const { return std::string(QORClientActionPathAuth); }

QORResponseClass QORWakeUpAction::responseClass() const { return responseClassOf<QORWakeUpResponse>(); }

std::shared_ptr<QORBaseRequestHeader> QORWakeUpAction::createRequestHeader() {
  return QOREnrollmentRequestHeader::create(actionType());
}

std::shared_ptr<QORBaseRequestData> QORWakeUpAction::createRequestData() {
  auto source = wakeUpDataSource();
  // With no data source, the nonce and session identifier are absent and the record list is empty.
  // The dictionary then falls short of three members and is nullopt.
  if (!source) return QORWakeUpRequestData::create(std::nullopt, std::nullopt, {});
  return QORWakeUpRequestData::create(source->nonce(), source->sessionId(), source->artifacts());
}

void QORWakeUpAction::responseReceived(const std::shared_ptr<QORBaseResponse>& response) {
  // The record hashes the body as received, also when the storage key was taken out of it since.
  auto answer = std::dynamic_pointer_cast<QORWakeUpResponse>(response);
  // An answer of another type, or one with no parsed block, falls through to the raw block below.
  auto block = answer ? answer->codeBlock() : nullptr;
  if (block && block->receivedBodyHash()) {
    // The record is built from the kept hash and the block's identifier, not from the JSON held
    // now.
    sessionArtifacts_.push_back(
        CodeBlockHashArtifact::create(CodeBlockHashArtifact::kType, block->receivedBodyHash(), block->blockId()));
  } else {
    // This fallback hashes the raw block. Even when there is no block at all, a record is still
    // appended.
    sessionArtifacts_.push_back(CodeBlockHashArtifact::create(internal::rawCodeBlock(response)));
  }
}

std::shared_ptr<QORWakeUpActionDataSource> QORWakeUpAction::wakeUpDataSource() const {
  return internal::dataSourceAs<QORWakeUpActionDataSource>(*this);
}

}  // namespace qor
