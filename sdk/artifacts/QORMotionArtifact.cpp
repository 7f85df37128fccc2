/*
 * Samples device motion on the main queue until the first movement above a threshold. create
 * starts a motion manager and a repeating timer together, and each tick reads the latest sample in
 * checkMotions. The first reading over a threshold marks motion and stops both.
 * stopTrackingMotions clears both fields, and the destructor and requestDictionary also call it.
 */
#include "qor/sdk/artifacts/QORMotionArtifact.h"

#include <cmath>

#include "qor/sdk/artifacts/internal/RecordDictionary.h"

namespace qor::inline v2 {

std::shared_ptr<QORMotionArtifact> QORMotionArtifact::create() {
  // Made with new because the constructor is protected. Tracking starts only once the shared_ptr
  // owns the record, since setupTimer needs weak_from_this, which is still empty inside the
  // constructor.
  std::shared_ptr<QORMotionArtifact> record(new QORMotionArtifact());
  record->beginTrackingMotions();
  return record;
}

QORMotionArtifact::QORMotionArtifact() : QORSessionArtifact(kType) {}

// A repeating timer goes on until invalidated, so a record that goes away must stop it.
QORMotionArtifact::~QORMotionArtifact() { stopTrackingMotions(); }

bool QORMotionArtifact::hasDetectedMotion() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return isMotionDetected_;
}

bool QORMotionArtifact::isTrackingMotions() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return timer_ != nullptr;
}

void QORMotionArtifact::beginTrackingMotions() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Does nothing once motion is seen or while sampling runs, so a second call never makes a second
  // timer or manager.
  if (hasDetectedMotion() || isTrackingMotions()) return;
  setupMotionManager();
  setupTimer();
}

void QORMotionArtifact::setupMotionManager() {
  auto manager = std::make_shared<platform::CMMotionManager>();
  manager->setDeviceMotionUpdateInterval(kSamplingInterval);
  manager->startDeviceMotionUpdates();
  motionManager_ = std::move(manager);
}

void QORMotionArtifact::setupTimer() {
  std::weak_ptr<QORMotionArtifact> weakSelf = weak_from_this();
  // The tick holds the record weakly, so the timer never keeps it alive, and a tick after it goes
  // away does nothing.
  auto timer = platform::MainQueue::shared()->scheduleRepeating(platform::seconds(kSamplingInterval), [weakSelf] {
    if (auto self = weakSelf.lock()) self->checkMotions();
  });
  timer_ = std::move(timer);
}

void QORMotionArtifact::stopTrackingMotions() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Both fields are cleared before the calls, so a repeated call finds nothing left to stop.
  auto timer = std::exchange(timer_, nullptr);
  auto manager = std::exchange(motionManager_, nullptr);
  if (timer) timer->invalidate();
  if (manager) manager->stopDeviceMotionUpdates();
}

void QORMotionArtifact::checkMotions() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  if (!motionManager_) return;
  const std::optional<platform::CMDeviceMotion> motion = motionManager_->deviceMotion();
  // With no sample yet, the acceleration is zero and counts as no motion.
  const platform::CMAcceleration a = motion ? motion->userAcceleration : platform::CMAcceleration{};
  // Example: x = 0.06 exceeds 0.05 and counts as motion; z = 0.10 stays under 0.12 and does not.
  const bool moved = std::fabs(static_cast<float>(a.x)) > kHorizontalThreshold ||
                     std::fabs(static_cast<float>(a.y)) > kHorizontalThreshold ||
                     std::fabs(static_cast<float>(a.z)) > kVerticalThreshold;
  if (!moved) return;
  isMotionDetected_ = true;
  stopTrackingMotions();
}

std::optional<platform::Json> QORMotionArtifact::requestDictionary() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  stopTrackingMotions();
  return internal::recordDictionary(*this, dictionaryValueArtifactsSession);
}

}  // namespace qor
