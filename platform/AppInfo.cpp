/*
 * Keeps the host app's text values in one process-wide map behind a mutex; every read and write
 * takes the lock for the whole lookup or change.
 */
#include "qor/platform/AppInfo.h"

#include <map>
#include <mutex>

namespace platform::inline qor_v2 {
namespace {

struct InfoState {
  std::mutex mutex;
  std::map<std::string, std::string, std::less<>> values;
};

InfoState& state() {
  // Allocated and never freed, so the map outlives static destruction.
  static auto* s = new InfoState;
  return *s;
}

}  // namespace

std::optional<std::string> AppInfo::value(std::string_view key) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.values.find(key);
  if (it == s.values.end()) return std::nullopt;
  return it->second;
}

void AppInfo::setValue(std::string_view key, std::optional<std::string> value) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (value) {
    s.values.insert_or_assign(std::string(key), std::move(*value));
  } else if (auto it = s.values.find(key); it != s.values.end()) {
    s.values.erase(it);
  }
}

}  // namespace platform
