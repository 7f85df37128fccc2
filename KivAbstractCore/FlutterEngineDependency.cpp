/*
 * Creates FlutterEngineDependency values, only inside a shared_ptr, because the constructor is
 * private.
 */
#include "qor/KivAbstractCore/FlutterEngineDependency.h"

namespace qor::inline v2 {

// The no-argument form delegates to the two-text form with two empty texts.
std::shared_ptr<FlutterEngineDependency> FlutterEngineDependency::create() { return create({}, {}); }

std::shared_ptr<FlutterEngineDependency> FlutterEngineDependency::create(std::string flutterEngineId,
                                                                         std::string secureChannelName) {
  return std::shared_ptr<FlutterEngineDependency>(
      new FlutterEngineDependency(std::move(flutterEngineId), std::move(secureChannelName)));
}

}  // namespace qor
