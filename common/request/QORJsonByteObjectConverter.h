// Conversions between JSON dictionaries and their bytes, as the envelope and the key store write
// and read them. Stateless; thread-safe.
#pragma once

#include <optional>

#include "qor/common/QORCommonExport.h"
#include "qor/platform/Bytes.h"
#include "qor/platform/Json.h"

namespace qor::inline v2 {

class QOR_COMMON_EXPORT QORJsonByteObjectConverter {
 public:
  // The compact JSON bytes of a dictionary; nullopt for nullopt, for a value that is not an object
  // and for one that cannot be written (texts that are not UTF-8, numbers that are not finite).
  static platform::OptBytes dataFromDictionary(const std::optional<platform::Json>& dictionary);
  // nullopt for nullopt, for bytes that are not JSON and for JSON whose top level is not an object.
  static std::optional<platform::Json> dictionaryFromData(const platform::OptBytes& data);

  // The same for a dictionary that carries a secret (a key-store record, a decrypted answer that
  // holds a key): its text and its members stay in wiped storage.
  static platform::OptSecretBytes secretDataFromDictionary(const std::optional<platform::SecretJson>& dictionary);
  static std::optional<platform::SecretJson> secretDictionaryFromData(const platform::OptSecretBytes& data);
};

}  // namespace qor
