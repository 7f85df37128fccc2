/*
 * Keeps one process-wide device record behind a mutex. currentDevice copies it under that lock
 * into a Device value, so a setter called later does not change a Device already returned. The
 * setters and reset write the record under the same lock. systemVersion reads
 * operatingSystemVersion rather than the record, so the version cannot be set here.
 */
#include "qor/platform/devices/Device.h"

#include <mutex>

#include "qor/platform/OSVersion.h"
#include "qor/platform/UUID.h"

namespace platform::inline qor_v2 {
namespace {

struct DeviceState {
  std::mutex mutex;
  std::string name = "iPhone";
  std::string model = "iPhone";
  // Made once, when the record is first used; reset replaces it with a fresh identifier.
  std::optional<std::string> identifierForVendor = uuidString();
  bool integrityCompromised = false;
};

DeviceState& state() {
  // Allocated and never deleted, so the record is not destroyed at exit.
  static auto* s = new DeviceState;
  return *s;
}

}  // namespace

Device Device::currentDevice() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  Device device;
  device.name_ = s.name;
  device.model_ = s.model;
  device.systemName_ = "iOS";
  device.identifierForVendor_ = s.identifierForVendor;
  device.integrityCompromised_ = s.integrityCompromised;
  return device;
}

std::string Device::systemVersion() const {
  const auto v = operatingSystemVersion();
  std::string text = std::to_string(v.majorVersion) + "." + std::to_string(v.minorVersion);
  // A patch of 0 is left out, so 12.4.0 reads "12.4".
  if (v.patchVersion != 0) text += "." + std::to_string(v.patchVersion);
  return text;
}

void Device::setName(std::string name) {
  std::lock_guard lock(state().mutex);
  state().name = std::move(name);
}

void Device::setModel(std::string model) {
  std::lock_guard lock(state().mutex);
  state().model = std::move(model);
}

void Device::setIdentifierForVendor(std::optional<std::string> identifier) {
  std::lock_guard lock(state().mutex);
  state().identifierForVendor = std::move(identifier);
}

void Device::setIntegrityCompromised(bool compromised) {
  std::lock_guard lock(state().mutex);
  state().integrityCompromised = compromised;
}

void Device::reset() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.name = "iPhone";
  s.model = "iPhone";
  s.identifierForVendor = uuidString();
  s.integrityCompromised = false;
}

}  // namespace platform
