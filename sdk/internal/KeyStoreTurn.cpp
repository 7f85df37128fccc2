/*
 * Takes the keychain's exclusive lock for a run without blocking. While the lock is merely busy,
 * tryLock is posted again on the main queue after each retry interval, until a deadline fixed at
 * the start. The callback receives the lock with success, or nullptr with an error status.
 */
#include "qor/sdk/internal/KeyStoreTurn.h"

#include <string>
#include <utility>

#include "qor/common/storage/QORSecureStorage.h"
#include "qor/platform/Queue.h"
#include "qor/platform/SystemLog.h"

namespace qor::inline v2::internal {
namespace {

struct Wait {
  std::weak_ptr<void> owner;
  std::function<bool()> stillWanted;
  KeyStoreLockTaken then;
  platform::TimePoint deadline;
};

void tryLock(const std::shared_ptr<Wait>& wait) {
  auto keep = wait->owner.lock();
  // A dead owner, or a run that no longer wants the lock, ends the wait without calling then.
  if (!keep || !wait->stillWanted()) return;
  platform::OSStatus status = platform::errSecSuccess;
  auto lock = platform::Keychain::shared()->tryLockExclusive(&status);
  if (lock) return wait->then(std::move(lock), QORStatusSuccess);
  // Only errSecInteractionNotAllowed counts as busy and is retried; any other status fails at
  // once.
  if (status != platform::errSecInteractionNotAllowed) {
    platform::systemLog(platform::LogLevel::error, "The key store's lock cannot be taken (" +
                                                       QORSecureStorage::statusText(status) + "); status 44");
    return wait->then(nullptr, QORStatusInternalCommonError);
  }
  if (platform::Clock::now() >= wait->deadline) {
    platform::systemLog(platform::LogLevel::error,
                        "Another run has held the key store for " +
                            std::to_string(static_cast<int64_t>(platform::toSeconds(kKeyStoreLockWait))) +
                            " s; status 60");
    return wait->then(nullptr, QORStatusHasActiveSession);
  }
  // The retry captures the shared Wait, which keeps it alive across attempts while the owner stays
  // weak.
  platform::MainQueue::shared()->postAfter(kKeyStoreLockRetry, [wait] { tryLock(wait); });
}

}  // namespace

void takeKeyStoreLock(std::weak_ptr<void> owner, std::function<bool()> stillWanted, KeyStoreLockTaken then) {
  tryLock(std::make_shared<Wait>(
      Wait{std::move(owner), std::move(stillWanted), std::move(then), platform::Clock::now() + kKeyStoreLockWait}));
}

}  // namespace qor::internal
