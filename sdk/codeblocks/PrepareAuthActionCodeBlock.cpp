/*
 * Reads the transaction the user is asked to approve from the decoded body: the chain type, the
 * PIN length, a GUI-data object with the header and text merged in, and the three payment texts.
 * Each text member falls back to the empty text.
 */
#include "qor/sdk/codeblocks/PrepareAuthActionCodeBlock.h"

#include "qor/sdk/QORConstants.h"
#include "qor/sdk/codeblocks/internal/NumberMember.h"

namespace qor::inline v2 {
namespace {

constexpr int32_t kDefaultPinCodeLength = 4;

// Absent and non-text members both give the empty text, so the GUI and payment objects always hold
// every key.
std::string textOrEmpty(const platform::Json& body, const char* key) {
  return platform::stringMember(body, key).value_or(std::string());
}

}  // namespace

std::shared_ptr<PrepareAuthActionCodeBlock> PrepareAuthActionCodeBlock::create(
    const std::optional<platform::Json>& dictionary) {
  return make<PrepareAuthActionCodeBlock>(dictionary);
}

void PrepareAuthActionCodeBlock::initBody(const std::optional<platform::Json>& body) {
  if (!body) return;
  chainType_ = platform::stringMember(*body, "chainType");
  // A number is cut toward zero and saturated to 32 bits, so 6.9 gives 6. A missing or non-number
  // member gives 4; without any body the field stays 0.
  pinCodeLength_ = internal::int32NumberMember(*body, "pinCodeLength").value_or(kDefaultPinCodeLength);
  setupGuiDataWithDictionary(*body);
  setupPaymentDataWithDictionary(*body);
}

void PrepareAuthActionCodeBlock::setupGuiDataWithDictionary(const platform::Json& body) {
  const platform::Json* gui = platform::member(body, flutterScreenTransactionDataKey);
  // A missing or non-object GUI member starts from an empty object; the header and text then
  // overwrite any members of the same name it had.
  platform::Json data = gui && gui->is_object() ? *gui : platform::Json::object();
  data[guiDataResponseHeaderKey] = textOrEmpty(body, guiDataResponseHeaderKey);
  data[guiDataResponseTextKey] = textOrEmpty(body, guiDataResponseTextKey);
  guiData_ = std::move(data);
  // Keeps the whole body, not only the GUI member, for the screen that shows the transaction.
  flutterGuiData_ = body;
}

void PrepareAuthActionCodeBlock::setupPaymentDataWithDictionary(const platform::Json& body) {
  paymentData_ = platform::Json{
      {paymentDataAmountKey, textOrEmpty(body, paymentDataAmountKey)},
      {paymentDataCreditorAccountKey, textOrEmpty(body, paymentDataCreditorAccountKey)},
      {paymentDataCreditorBankKey, textOrEmpty(body, paymentDataCreditorBankKey)},
  };
}

}  // namespace qor
