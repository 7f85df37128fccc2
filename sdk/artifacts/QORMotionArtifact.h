// The finding that the device never moved while the transaction was pending, with the sampler that
// watches for motion: device-motion updates and a repeating timer, both every 0.01 s, from creation
// until motion is first seen, its dictionary is built, it is stopped, or it goes away.
//
// Main queue only (checked in Debug builds): it is made, read and stopped there, and the timer ticks
// there, holding the record weakly.
#pragma once

#include <cstdint>
#include <memory>

#include "qor/common/artifacts/QORSessionArtifact.h"
#include "qor/platform/Queue.h"
#include "qor/platform/SequenceChecker.h"
#include "qor/platform/devices/CMMotionManager.h"

namespace qor::inline v2 {

class QORMotionArtifact : public QORSessionArtifact, public std::enable_shared_from_this<QORMotionArtifact> {
 public:
  static constexpr int64_t kType = 304;
  static constexpr double kSamplingInterval = 0.01;
  // Motion is a user acceleration (in g) strictly above these, on any axis.
  static constexpr float kHorizontalThreshold = 0.05f;
  static constexpr float kVerticalThreshold = 0.12f;

  // Starts sampling at once.
  static std::shared_ptr<QORMotionArtifact> create();
  ~QORMotionArtifact() override;

  bool hasDetectedMotion() const;
  // True from beginTrackingMotions until sampling stops.
  bool isTrackingMotions() const;

  void beginTrackingMotions();
  // Invalidates the timer and stops the motion updates; harmless when already stopped.
  void stopTrackingMotions() const;
  // One sample: marks motion and stops sampling when the latest sample exceeds a threshold.
  void checkMotions();

  // {"type": 304, "className": "SessionArtifact"}; building it stops sampling.
  std::optional<platform::Json> requestDictionary() const override;
  // 363, whatever the state.
  uint32_t getHashCode() const override { return 363; }

 protected:
  QORMotionArtifact();

 private:
  void setupMotionManager();
  void setupTimer();

  bool isMotionDetected_ = false;
  mutable std::shared_ptr<platform::CMMotionManager> motionManager_;
  mutable std::shared_ptr<platform::Timer> timer_;
  QOR_MAIN_QUEUE_CHECKER(sequence_);
};

}  // namespace qor
