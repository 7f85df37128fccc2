/*
 * Builds AuthData values and converts them to and from JSON. The public createFrom starts decoding
 * at an empty path. TransactionRequest instead calls the private decode with the path "data", so
 * that failures name the nested member. encode writes the same two members that decode reads back.
 */
#include "qor/KivAbstractCore/AuthData.h"

#include "qor/KivAbstractCore/internal/ParcelCoding.h"
#include "qor/platform/Utf16.h"

namespace qor::inline v2 {

std::shared_ptr<AuthData> AuthData::create() { return create(std::string(), false); }

std::shared_ptr<AuthData> AuthData::create(std::string uiJsonProperties, bool useFallbackScreen) {
  return std::shared_ptr<AuthData>(new AuthData(std::move(uiJsonProperties), useFallbackScreen));
}

std::shared_ptr<AuthData> AuthData::createFrom(const platform::Json& from, platform::Error* error) {
  return decode(from, std::string(), error);
}

std::shared_ptr<AuthData> AuthData::decode(const platform::Json& from, const std::string& path,
                                           platform::Error* error) {
  auto decoder = detail::KeyedDecoder::make(from, path, detail::DecodingFailure(error));
  if (!decoder) return nullptr;
  auto uiJsonProperties = decoder->string("uiJsonProperties");
  if (!uiJsonProperties) return nullptr;
  auto useFallbackScreen = decoder->boolean("useFallbackScreen");
  if (!useFallbackScreen) return nullptr;
  // Both members must decode first. The first one that is missing, null or of another type stops
  // decoding with null.
  return create(std::move(*uiJsonProperties), *useFallbackScreen);
}

void AuthData::encode(platform::Json& to) const {
  platform::Json& object = detail::keyedContainer(to);
  // Sanitising keeps the object writable as JSON text. When the stored text held ill-formed bytes,
  // the text that comes back may differ from the stored one.
  object["uiJsonProperties"] = platform::sanitizeUtf8(uiJsonProperties_);
  object["useFallbackScreen"] = useFallbackScreen_;
}

}  // namespace qor
