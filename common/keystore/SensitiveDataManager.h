// Seals and opens the key store: the SensitiveData record with AES-GCM under a fresh session key
// and IV (item "sensitiveDataEncrypted": ciphertext then the 16-byte tag), and that session with
// RSA PKCS #1 v1.5 under the storage public key the server supplies (item "skSessionEncrypted").
// Only the matching storage private key opens the store again.
//
// Which pairs exist. Beside the current pair the store keeps, newest first, the earlier pairs that
// may still be sealed under the key the server holds (at most kMaxEarlierPairs; the first in the
// items "sensitiveDataEncryptedKept"/"skSessionEncryptedKept", the next ones with the index added
// to those names). The server takes a new storage key only when an authorization's first handshake
// step reaches it, after the re-sealing; a lagging replica may hand out an older key of the device;
// the server's keys only ever move forward.
// - A wake-up whose key opens the current pair: that key is the newest the device ever sealed
//   under, so the server cannot hold an older one. The store becomes {current: sealed under the
//   next key, earlier: [the pair that opened]}.
// - A wake-up whose key opens earlier pair i: the key is the server's (a run that sealed the newer
//   pairs never reached the handshake) or a stale one (the server holds a newer one). The newer
//   pairs and the one that opened stay: earlier := [old current, earlier 0 .. i]; pairs older than
//   the one that opened go. Beyond the bound, the one that opened and the newest ones stay.
// - An authorization that the server saw through (its commit was accepted after its handshake)
//   drops every earlier pair, when the current pair is still the one it sealed.
// - Enrollment begins a new store without earlier pairs.
// Every change is one keychain transaction, so a process killed at any moment leaves the store as
// it was or as it became, never a mix.
//
// Stateless; the callers use it on the main queue.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor/common/QORCommonExport.h"
#include "qor/common/crypto/QORSecretKey.h"
#include "qor/common/keystore/SensitiveData.h"
#include "qor/common/keystore/SkSessionData.h"
#include "qor/common/storage/QORSecureStorage.h"
#include "qor/platform/Bytes.h"
#include "qor/platform/OSStatus.h"

namespace qor::inline v2 {

class QOR_COMMON_EXPORT SensitiveDataManager {
 public:
  SensitiveDataManager() = delete;

  static constexpr size_t kMaxEarlierPairs = 4;

  // Both sealed halves of one pair, as stored.
  struct SealedPair {
    platform::OptBytes sensitiveData;
    platform::OptBytes skSession;
    bool empty() const { return !sensitiveData && !skSession; }
    bool operator==(const SealedPair&) const = default;
  };
  // The stored pairs: the current one and the earlier ones, newest first.
  struct StoredPairs {
    SealedPair current;
    std::vector<SealedPair> earlier;
    bool operator==(const StoredPairs&) const = default;
  };
  // A store opened at a wake-up: the record, the pairs as they were read, and the one that opened.
  struct OpenedStore {
    std::shared_ptr<SensitiveData> data;
    StoredPairs stored;
    std::optional<size_t> earlierIndex;  // nullopt: the current pair opened
    QORSecureStorage::Items read;        // every item of the store, as read
  };
  // What the wake-up's re-sealing did.
  struct Rotation {
    enum class Outcome {
      resealed,    // the store changed as the class comment says
      notSealed,   // the next storage key does not seal: the store is as it was
      notWritten,  // the keychain refused the write: the store is as it was
      changed,     // another run or process wrote the store since it was read: left as it is now
    };
    Outcome outcome = Outcome::notSealed;
    SealedPair current;                               // resealed: the pair now current
    size_t droppedPairs = 0;                          // resealed: earlier pairs left out for the bound
    platform::OSStatus status = platform::errSecSuccess;  // notWritten: the keychain's status
  };
  enum class Drop { dropped, nothingToDrop, currentChanged, notWritten };

  // Seals the record under a new session and writes both items as a new store (earlier pairs
  // deleted) in one keychain transaction. Both halves are sealed before anything is written: when
  // a sealing or the write fails, or the process dies during it, the previous items stay (false).
  static bool saveSensitiveData(const std::shared_ptr<SensitiveData>& data,
                                const std::shared_ptr<QORSecretKey>& pubStorage);
  // Both halves under a new session, nothing written; nullopt when a sealing fails.
  static std::optional<SealedPair> sealSensitiveData(const std::shared_ptr<SensitiveData>& data,
                                                     const std::shared_ptr<QORSecretKey>& pubStorage);
  // Never null. The current pair only. A missing item, a wrong storage key, a changed byte or a
  // malformed record give a record whose keys have nil bytes; the store counts as opened only when
  // both carry bytes.
  static std::shared_ptr<SensitiveData> getSensitiveDataWithPrvStorage(const std::shared_ptr<QORSecretKey>& prvStorage);

  // The wake-up's opening: the current pair, then each earlier one, all read in one keychain read;
  // nullopt when none opens (both keys of the record carry bytes).
  static std::optional<OpenedStore> openStore(const std::shared_ptr<QORSecretKey>& prvStorage);
  // The wake-up's re-sealing of what opened under the next storage key, in one transaction that
  // first checks that every item is still as `opened` read it (the caller holds the keychain's lock).
  static Rotation rotateSensitiveData(const OpenedStore& opened, const std::shared_ptr<QORSecretKey>& pubStorageNext);
  // Drops every earlier pair in one transaction, when the current pair is still `current` (checked
  // inside it). `status` gets the keychain's status of a failed write.
  static Drop dropEarlierPairs(const SealedPair& current, platform::OSStatus* status = nullptr);

  // The stored pairs, every item read at once. An earlier pair with neither half is no pair.
  static StoredPairs storedPairs();
  // Writes the pairs in one keychain transaction: a missing half deletes its item, and the items of
  // earlier pairs beyond the list are deleted. At most kMaxEarlierPairs earlier pairs are written.
  static bool setStoredPairs(const StoredPairs& pairs);
  // The items that write the pairs so, for a batch with other items.
  static QORSecureStorage::Items itemsOf(const StoredPairs& pairs);
  // The names of every item of the store: the current pair's, then each earlier pair's.
  static const std::vector<std::string>& itemKeys();

  static platform::OptBytes encryptSensitiveData(const std::shared_ptr<SensitiveData>& data,
                                                 const std::shared_ptr<SkSessionData>& skSession);
  static platform::OptBytes encryptSkSession(const std::shared_ptr<SkSessionData>& skSession,
                                             const std::shared_ptr<QORSecretKey>& pubStorage);
  static std::shared_ptr<SkSessionData> decryptSkSession(const platform::OptBytes& data,
                                                         const std::shared_ptr<QORSecretKey>& prvStorage);
  static std::shared_ptr<SensitiveData> decryptSensitiveData(const platform::OptBytes& data,
                                                             const std::shared_ptr<SkSessionData>& skSession);
};

}  // namespace qor
