/*
 * Builds FontLoadRequest parcels and converts them to and from JSON through the shared keyed
 * decoder. pack serialises what encode writes. Decoding walks every member of "fontAssetMap" and
 * checks each byte, and the first failure drops the whole request.
 */
#include "qor/KivAbstractCore/FontLoadRequest.h"

#include "qor/KivAbstractCore/internal/ParcelCoding.h"
#include "qor/platform/Utf16.h"

namespace qor::inline v2 {

std::shared_ptr<FontLoadRequest> FontLoadRequest::create(FontAssetMap fontAssetMap) {
  return std::shared_ptr<FontLoadRequest>(new FontLoadRequest(std::move(fontAssetMap)));
}

std::shared_ptr<FontLoadRequest> FontLoadRequest::createFrom(const platform::Json& from, platform::Error* error) {
  auto decoder = detail::KeyedDecoder::make(from, std::string(), detail::DecodingFailure(error));
  if (!decoder) return nullptr;
  auto assets = decoder->nested("fontAssetMap");
  if (!assets) return nullptr;
  FontAssetMap map;
  for (const auto& [name, bytes] : assets->object().items()) {
    const std::string path = assets->pathOf(name);
    // A null member reports valueNotFound and any other non-array reports typeMismatch, both at
    // the member's path, for example "fontAssetMap.regular".
    if (bytes.is_null() || !bytes.is_array()) {
      assets->failure().set(bytes.is_null() ? KivDecodingError::valueNotFound : KivDecodingError::typeMismatch,
                            path, "expected an array of bytes");
      return nullptr;
    }
    // The entry is created before its bytes are checked. On a failure the partly filled map is
    // discarded together with the null return.
    std::vector<uint8_t>& out = map[name];
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
      // Each element must be an integer from 0 to 255. A failure names the element, as in
      // "fontAssetMap.regular[3]". Both 256 and 1.5 give dataCorrupted.
      auto byte = detail::integerValue(bytes[i], 0, 255, path + "[" + std::to_string(i) + "]", assets->failure());
      if (!byte) return nullptr;
      out.push_back(static_cast<uint8_t>(*byte));
    }
  }
  return create(std::move(map));
}

std::string FontLoadRequest::pack() const { return detail::packEncoded(*this); }

void FontLoadRequest::encode(platform::Json& to) const {
  platform::Json assets = platform::Json::object();
  for (const auto& [name, bytes] : fontAssetMap_) {
    // Two names that differ only in ill-formed bytes would meet here; the first one is kept.
    assets.emplace(platform::sanitizeUtf8(name), bytes);
  }
  // Replaces any "fontAssetMap" member already in `to` as a whole and leaves other members alone.
  detail::keyedContainer(to)["fontAssetMap"] = std::move(assets);
}

}  // namespace qor
