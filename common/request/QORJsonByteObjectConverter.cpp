/*
 * Converts JSON objects to bytes and back, in two parallel pairs: plain JSON with plain bytes, and
 * secret JSON with secret bytes. Both directions give nullopt for nullopt input and for any
 * top-level value that is not an object, so callers only ever get objects.
 */
#include "qor/common/request/QORJsonByteObjectConverter.h"

namespace qor::inline v2 {

platform::OptBytes QORJsonByteObjectConverter::dataFromDictionary(const std::optional<platform::Json>& dictionary) {
  if (!dictionary || !dictionary->is_object()) return std::nullopt;
  return platform::dataWithJSONObject(*dictionary);
}

std::optional<platform::Json> QORJsonByteObjectConverter::dictionaryFromData(const platform::OptBytes& data) {
  if (!data) return std::nullopt;
  auto parsed = platform::JSONObjectWithData(*data);
  // A parse that succeeds still fails here when the top level is no object: the bytes [1,2] read
  // as no dictionary.
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

platform::OptSecretBytes QORJsonByteObjectConverter::secretDataFromDictionary(
    const std::optional<platform::SecretJson>& dictionary) {
  if (!dictionary || !dictionary->is_object()) return std::nullopt;
  return platform::secretDataWithJSONObject(*dictionary);
}

std::optional<platform::SecretJson> QORJsonByteObjectConverter::secretDictionaryFromData(
    const platform::OptSecretBytes& data) {
  if (!data) return std::nullopt;
  // The secret bytes are exposed only for the parse itself.
  auto parsed = platform::secretJSONObjectWithData(data->exposeSecret());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

}  // namespace qor
