/*
 * Builds the fixed-type record for an alert covering the authorization screens; its dictionary is
 * the base's type plus the class name "SessionArtifact".
 */
#include "qor/sdk/artifacts/QOROverlayAlertWindowArtifact.h"

#include "qor/sdk/artifacts/internal/RecordDictionary.h"

namespace qor::inline v2 {

std::shared_ptr<QOROverlayAlertWindowArtifact> QOROverlayAlertWindowArtifact::create() { return std::make_shared<QOROverlayAlertWindowArtifact>(); }

QOROverlayAlertWindowArtifact::QOROverlayAlertWindowArtifact() : QORSessionArtifact(kType) {}

std::optional<platform::Json> QOROverlayAlertWindowArtifact::requestDictionary() const {
  return internal::recordDictionary(*this, dictionaryValueArtifactsSession);
}

}  // namespace qor
