/*
 * Encodes a screenshot to Base64 PNG once, when the record is made. On request it reports that
 * text with the image's rounded size and one rectangle inside the safe-area paddings, read from
 * the process-wide constants at that moment. A missing image gives zero size and leaves out the
 * data.
 */
#include "qor/sdk/artifacts/QORScreenshotArtifact.h"

#include <cmath>

#include "qor/common/crypto/QORCryptUtilsB64.h"
#include "qor/sdk/QORConstants.h"
#include "qor/sdk/artifacts/internal/RecordDictionary.h"

namespace qor::inline v2 {
namespace {

// A null image counts as 0 by 0 points.
platform::Size sizeOf(const std::shared_ptr<platform::Image>& image) { return image ? image->size() : platform::Size{}; }

// Halves away from zero, as the platform's rounding of points does.
int64_t rounded(double points) { return std::llround(points); }

}  // namespace

std::shared_ptr<QORScreenshotArtifact> QORScreenshotArtifact::create(std::shared_ptr<platform::Image> screenshot) {
  return std::make_shared<QORScreenshotArtifact>(std::move(screenshot));
}

QORScreenshotArtifact::QORScreenshotArtifact(std::shared_ptr<platform::Image> screenshot)
    : QORSessionArtifact(artifactType.load()), screenshotImage_(std::move(screenshot)) {
  // Encoded once here, so the dictionary and the hash both use this same text.
  if (screenshotImage_) screenshotB64_ = QORCryptUtilsB64::encodeDataToString(platform::pngRepresentation(*screenshotImage_));
}

platform::Json QORScreenshotArtifact::placesForScreenshot() const {
  const platform::Size size = sizeOf(screenshotImage_);
  const int64_t side = sidewardSafeAreaPadding.load();
  // Example: a 375 by 812.5 image with side 16, top 44 and bottom 34 gives x1 16, y1 44, x2
  // round(359) = 359 and y2 round(812.5) - 34 = 813 - 34 = 779.
  return platform::Json::array({{{"x1", side},
                                 {"y1", static_cast<int64_t>(topSafeAreaPadding.load())},
                                 {"x2", rounded(size.width - static_cast<double>(side))},
                                 {"y2", rounded(size.height) - bottomSafeAreaPadding.load()}}});
}

std::optional<platform::Json> QORScreenshotArtifact::requestDictionary() const {
  auto dictionary = internal::recordDictionary(*this, "ScreenshotArtifact");
  const platform::Size size = sizeOf(screenshotImage_);
  if (screenshotB64_) (*dictionary)["screenshotData"] = *screenshotB64_;
  (*dictionary)["screenshotWidth"] = rounded(size.width);
  (*dictionary)["screenshotHeight"] = rounded(size.height);
  (*dictionary)["places"] = placesForScreenshot();
  return dictionary;
}

uint32_t QORScreenshotArtifact::getHashCode() const {
  const auto prime = static_cast<uint32_t>(hashCodePrime.load());
  const auto type = static_cast<uint32_t>(artifactType.load());
  // The casts to uint32_t make this wrap. E.g. P = 31 and T = 5 give 31 * 36 = 1116, plus 31 times
  // the data's hash.
  return prime * (prime + type) + prime * static_cast<uint32_t>(hashFor(screenshotB64_));
}

}  // namespace qor
