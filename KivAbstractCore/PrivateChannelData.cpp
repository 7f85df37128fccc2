/*
 * Builds PrivateChannelData parcels and converts them to and from JSON with the shared keyed
 * decoder. pack turns what encode writes into text.
 */
#include "qor/KivAbstractCore/PrivateChannelData.h"

#include "qor/KivAbstractCore/internal/ParcelCoding.h"
#include "qor/platform/Utf16.h"

namespace qor::inline v2 {

std::shared_ptr<PrivateChannelData> PrivateChannelData::create(std::string channelName) {
  return std::shared_ptr<PrivateChannelData>(new PrivateChannelData(std::move(channelName)));
}

std::shared_ptr<PrivateChannelData> PrivateChannelData::createFrom(const platform::Json& from,
                                                                   platform::Error* error) {
  // Decoding starts at an empty path, so a failure names just "channelName".
  auto decoder = detail::KeyedDecoder::make(from, std::string(), detail::DecodingFailure(error));
  if (!decoder) return nullptr;
  auto channelName = decoder->string("channelName");
  // A missing, null or non-string member returns null, with the reason already recorded by the
  // decoder.
  if (!channelName) return nullptr;
  return create(std::move(*channelName));
}

std::string PrivateChannelData::pack() const { return detail::packEncoded(*this); }

void PrivateChannelData::encode(platform::Json& to) const {
  // Only this member is written; any other members already in `to` stay.
  detail::keyedContainer(to)["channelName"] = platform::sanitizeUtf8(channelName_);
}

}  // namespace qor
