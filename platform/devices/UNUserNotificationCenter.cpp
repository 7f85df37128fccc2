/*
 * Gives one shared notification centre whose own serial queue delivers the settings. The settings
 * live in a process-wide record behind a mutex, so setSimulatedSettings affects every request made
 * after it.
 */
#include "qor/platform/devices/UNUserNotificationCenter.h"

#include <mutex>

#include "qor/platform/Queue.h"

namespace platform::inline qor_v2 {
namespace {

struct SettingsState {
  std::mutex mutex;
  UNNotificationSettings settings;
};

SettingsState& state() {
  static auto* s = new SettingsState;
  return *s;
}

}  // namespace

UNUserNotificationCenter::UNUserNotificationCenter() : queue_(SerialQueue::create("UNUserNotificationCenter")) {}

std::shared_ptr<UNUserNotificationCenter> UNUserNotificationCenter::currentNotificationCenter() {
  static auto* center = new std::shared_ptr<UNUserNotificationCenter>(new UNUserNotificationCenter);
  return *center;
}

void UNUserNotificationCenter::getNotificationSettingsWithCompletionHandler(
    std::function<void(const UNNotificationSettings&)> handler) {
  if (!handler) return;
  // The settings are copied when the request is made, not when the handler runs, so a change made
  // in between is not seen by this handler.
  queue_->post([handler = std::move(handler), settings = simulatedSettings()] { handler(settings); });
}

void UNUserNotificationCenter::setSimulatedSettings(const UNNotificationSettings& settings) {
  std::lock_guard lock(state().mutex);
  state().settings = settings;
}

UNNotificationSettings UNUserNotificationCenter::simulatedSettings() {
  std::lock_guard lock(state().mutex);
  return state().settings;
}

}  // namespace platform
