/*
 * Turns answer bytes into a response object. The response class is called first. The bytes are
 * then parsed either as plain JSON or, for secret-holding answers, as SecretJson whose hook
 * removes the secrets before the remainder is reparsed as plain JSON.
 */
#include "qor/common/request/QORBaseResponse.h"

#include "qor/common/request/QORJsonByteObjectConverter.h"

namespace qor::inline v2 {

std::shared_ptr<QORBaseResponse> QORBaseResponse::create() {
  return std::shared_ptr<QORBaseResponse>(new QORBaseResponse());
}

void QORBaseResponse::setResponseDictionary(const platform::Json& dictionary) {
  encryptedBody_ = platform::stringMember(dictionary, encryptedBodyKey().c_str());
  signature_ = platform::stringMember(dictionary, signatureKey().c_str());
  if (const platform::Json* status = platform::member(dictionary, statusKey().c_str())) {
    status_ = *status;
  } else {
    // Reset so that a dictionary without status does not leave an earlier status behind.
    status_.reset();
  }
}

std::optional<platform::Json> plainRemainder(const platform::SecretJson& dictionary) {
  // Round-trips through secret bytes so that what the hook left behind becomes ordinary JSON.
  const auto text = QORJsonByteObjectConverter::secretDataFromDictionary(dictionary);
  if (!text) return std::nullopt;
  return platform::JSONObjectWithData(text->exposeSecret());
}

std::shared_ptr<QORBaseResponse> responseFromData(const platform::OptBytes& data, const QORResponseClass& responseClass) {
  if (!responseClass || !data) return nullptr;
  auto response = responseClass();
  std::optional<platform::Json> dictionary;
  if (response && response->answerHoldsSecrets()) {
    auto secret = platform::secretJSONObjectWithData(*data);
    if (secret && secret->is_object()) {
      response->takeAnswerSecrets(*secret);
      dictionary = plainRemainder(*secret);
    }
  } else {
    dictionary = QORJsonByteObjectConverter::dictionaryFromData(data);
  }
  // A null response from the class, or any parse that failed or gave a non-object, ends in
  // nullptr.
  if (!dictionary || !dictionary->is_object() || !response) return nullptr;
  response->setResponseDictionary(*dictionary);
  return response;
}

}  // namespace qor
