/*
 * Keeps the reported version in one static guarded by a mutex: readers copy it under the lock,
 * tests replace it, and the scoped guard puts the earlier value back when it ends.
 */
#include "qor/platform/OSVersion.h"

#include <mutex>

namespace platform::inline qor_v2 {
namespace {

std::mutex& versionMutex() {
  // Allocated and never freed, so it is not destroyed at exit and late callers can still lock it.
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

// A current release unless a test says otherwise.
OperatingSystemVersion& currentVersion() {
  static OperatingSystemVersion version{17, 0, 0};
  return version;
}

}  // namespace

OperatingSystemVersion operatingSystemVersion() {
  std::lock_guard lock(versionMutex());
  return currentVersion();
}

bool isOperatingSystemAtLeast(OperatingSystemVersion version) { return operatingSystemVersion() >= version; }

void setOperatingSystemVersion(OperatingSystemVersion version) {
  std::lock_guard lock(versionMutex());
  currentVersion() = version;
}

ScopedOperatingSystemVersion::ScopedOperatingSystemVersion(OperatingSystemVersion version)
    : previous_(operatingSystemVersion()) {
  setOperatingSystemVersion(version);
}

ScopedOperatingSystemVersion::~ScopedOperatingSystemVersion() { setOperatingSystemVersion(previous_); }

}  // namespace platform
