/*
 * Builds the fixed-type record for a window covering the authorization screens; its dictionary is
 * the base's type plus the class name "SessionArtifact".
 */
#include "qor/sdk/artifacts/QOROverlayWindowArtifact.h"

#include "qor/sdk/artifacts/internal/RecordDictionary.h"

namespace qor::inline v2 {

std::shared_ptr<QOROverlayWindowArtifact> QOROverlayWindowArtifact::create() { return std::make_shared<QOROverlayWindowArtifact>(); }

QOROverlayWindowArtifact::QOROverlayWindowArtifact() : QORSessionArtifact(kType) {}

std::optional<platform::Json> QOROverlayWindowArtifact::requestDictionary() const {
  return internal::recordDictionary(*this, dictionaryValueArtifactsSession);
}

}  // namespace qor
