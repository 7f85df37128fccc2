// The wake-up answer: its code block carries the seed of the next nonce and the storage keys. The
// storage private key is taken out of the opened body before it becomes plain JSON.
#pragma once

#include <memory>

#include "qor/sdk/codeblocks/QorCodeBlockResponse.h"
#include "qor/sdk/codeblocks/WakeUpActionCodeBlock.h"

namespace qor::inline v2 {

class QORWakeUpResponse : public QorCodeBlockResponseWith<WakeUpActionCodeBlock> {
 public:
  static std::shared_ptr<QORWakeUpResponse> create() {
    return std::shared_ptr<QORWakeUpResponse>(new QORWakeUpResponse());
  }

  bool bodyHoldsSecrets() const override { return true; }
  void takeBodySecrets(platform::SecretJson& body) override {
    auto block = body.is_object() ? body.find("actionCodeBlock") : body.end();
    taken_ = block == body.end() ? WakeUpActionCodeBlock::TakenKey{} : WakeUpActionCodeBlock::takeStorageKey(*block);
  }
  void initCodeBlock(const std::optional<platform::Json>& dictionary) override {
    QorCodeBlockResponseWith::initCodeBlock(dictionary);
    if (codeBlock()) codeBlock()->setTakenKey(std::move(taken_));
    taken_ = {};
  }

 protected:
  QORWakeUpResponse() = default;

 private:
  WakeUpActionCodeBlock::TakenKey taken_;  // from the opened body until the code block takes it
};

}  // namespace qor
