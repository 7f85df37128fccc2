// Turns on the key store. Its writers take the keychain's lock for the moments in which another
// writer would undo their work or leave the server and the device apart: an authorization from its
// wake-up to the answer of its first handshake step, an enrollment from its commit to its switch.
// The lock is one per keychain file, so runs of two processes contend as two runs of one process do.
//
// Main queue only: a wait never blocks the queue, it tries again on a later turn.
#pragma once

#include <functional>
#include <memory>

#include "qor/common/actions/QORStatus.h"
#include "qor/platform/Clock.h"
#include "qor/platform/keychain/Keychain.h"

namespace qor::inline v2::internal {

inline constexpr platform::Duration kKeyStoreLockRetry = platform::seconds(0.05);
// A holder keeps the lock for a few round trips; one that holds it for this long is stuck.
inline constexpr platform::Duration kKeyStoreLockWait = platform::seconds(30);

// What a wait for the lock ends with: the lock, or nullptr and the status the run ends with (60
// when another holder kept it past kKeyStoreLockWait, 44 when it cannot be had), already logged.
using KeyStoreLockTaken = std::function<void(std::unique_ptr<platform::KeychainLock> lock, QORStatus failure)>;

// Takes the lock, trying again every kKeyStoreLockRetry until kKeyStoreLockWait has passed. `then`
// runs once: inside the call when the lock is free or cannot be had, else on a later turn. Nothing
// runs once `owner` is gone, or when `stillWanted` (asked before every try) says no.
void takeKeyStoreLock(std::weak_ptr<void> owner, std::function<bool()> stillWanted, KeyStoreLockTaken then);

}  // namespace qor::internal
