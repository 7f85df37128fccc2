/*
 * Keeps each named value in one keychain item whose service and account are both the key text.
 * Single reads, writes and deletes go through the keychain wrapper; batches go straight to the
 * shared platform keychain with the same queries. Every path that touches the keychain runs
 * initializeOnce first, so the wrapper's accessibility is fixed before any item is written. Batch
 * reads hand each value to a callback by its index in the key list. Batch writes split items into
 * saves and deletions, optionally guarded by values read earlier.
 */
#include "qor/common/storage/QORSecureStorage.h"

#include <mutex>

#include "qor/common/keychain/ZIBKeychain.h"
#include "qor/platform/keychain/Keychain.h"

namespace qor::inline v2 {

// Each text is both service and account of its item, so changing one leaves what was stored under
// the old text unread.
const char* const kQORSecureStorageHost = "host";
const char* const kQORSecureStorageWebSocketHost = "webSocketHost";
const char* const kQORSecureStoragePubVtnBase64 = "pubVtnBase64";
const char* const kQORSecureStorageInstallationId = "installationId";
const char* const kQORSecureStorageEnrollmentId = "enrollmentId";
const char* const kQORSecureStorageExternalId = "externalId";
const char* const kQORSecureStorageSkVTN = "skVTN";
const char* const kQORSecureStorageAppPNS = "appPNS";
const char* const kQORSecureStoragePublicQorBase64 = "publicQor";
const char* const kQORSecureStoragePrivateQorBase64 = "privateQor";
const char* const kQORSecureStorageSensitiveDataEncrypted = "sensitiveDataEncrypted";
const char* const kQORSecureStorageSkSessionEncrypted = "skSessionEncrypted";
const char* const kQORSecureStorageSensitiveDataEncryptedKept = "sensitiveDataEncryptedKept";
const char* const kQORSecureStorageSkSessionEncryptedKept = "skSessionEncryptedKept";
const char* const kQORSecureStorageDeviceId = "deviceId";
const char* const kQORSecureStorageRsaUtilityPrivate = "utilityPrivateKey";
const char* const kQORSecureStorageHttpHeaders = "httpHeaders";
const char* const kQORSecureStorageEnrollmentPending = "enrollmentPending";

namespace {

// The first use of the store in the process fixes the accessibility of what it writes.
void initializeOnce() {
  // call_once keeps concurrent first callers from racing; each later call returns at once.
  static std::once_flag once;
  std::call_once(once,
                 [] { ZIBKeychain::setAccessibilityType(platform::kSecAttrAccessibleWhenUnlockedThisDeviceOnly); });
}

// The keychain query the wrapper makes for one key.
platform::KeychainQuery queryFor(const std::string& key) {
  // Service and account set as the wrapper sets them for (key, key), so batch reads and deletions
  // hit the same items as single calls.
  ZIBKeychainQuery query;
  query.setService(key);
  query.setAccount(key);
  return query.query();
}

}  // namespace

std::optional<std::string> QORSecureStorage::stringForKey(const std::string& key) {
  initializeOnce();
  return ZIBKeychain::passwordForService(key, key);
}

bool QORSecureStorage::setString(const std::optional<std::string>& value, const std::string& key) {
  initializeOnce();
  // nullopt deletes, so setting nullopt on a missing item still gives true.
  if (!value) return deleteDataForKey(key);
  return ZIBKeychain::setPassword(value, key, key);
}

platform::OptBytes QORSecureStorage::dataForKey(const std::string& key) {
  initializeOnce();
  return ZIBKeychain::passwordDataForService(key, key);
}

std::vector<platform::OptBytes> QORSecureStorage::dataForKeys(const std::vector<std::string>& keys) {
  // Every slot starts as nullopt and is filled only for keys whose read succeeded.
  std::vector<platform::OptBytes> values(keys.size());
  readForKeys(keys, [&](size_t index, std::optional<std::span<const uint8_t>> data) {
    if (data) values[index].emplace(data->begin(), data->end());
  });
  return values;
}

void QORSecureStorage::readForKeys(const std::vector<std::string>& keys, const DataReader& take) {
  initializeOnce();
  // As with a batch write, the batch goes to the keychain itself, with the queries the wrapper
  // makes for one key.
  std::vector<platform::KeychainQuery> queries;
  queries.reserve(keys.size());
  // Queries stay in key order, so the callback's index points back into keys.
  for (const auto& key : keys) queries.push_back(queryFor(key));
  platform::Keychain::shared()->readDataAll(
      queries, [&](size_t index, platform::OSStatus status, std::span<const uint8_t> data) {
        // Any status but success, a missing item included, reaches `take` as nullopt, so callers
        // cannot tell a missing item from a failed read.
        take(index, status == platform::errSecSuccess ? std::optional(data) : std::nullopt);
      });
}

platform::OptSecretBytes QORSecureStorage::secretForKey(const std::string& key) {
  platform::OptSecretBytes secret;
  readForKeys({key}, [&secret](size_t, std::optional<std::span<const uint8_t>> data) {
    // The span is valid only inside the callback, so the copy into wiped storage is made here.
    if (data) secret = platform::SecretBytes::copyOf(*data);
  });
  return secret;
}

std::optional<std::string> QORSecureStorage::stringFromData(const platform::OptBytes& data) {
  return ZIBKeychainQuery::passwordFromData(data);
}

std::optional<std::string> QORSecureStorage::stringFromBytes(std::optional<std::span<const uint8_t>> data) {
  // nullopt passes through without calling the wrapper.
  return data ? ZIBKeychainQuery::passwordFromBytes(*data) : std::nullopt;
}

bool QORSecureStorage::setData(const platform::OptBytes& value, const std::string& key) {
  initializeOnce();
  if (!value) return deleteDataForKey(key);
  return ZIBKeychain::setPasswordData(value, key, key);
}

// Any status other than success, errKeychainChangedSinceRead included, gives false.
bool QORSecureStorage::setDataItems(const Items& items) { return writeDataItems(items) == platform::errSecSuccess; }

// An empty read list sets no expectation, so the write is unconditional.
platform::OSStatus QORSecureStorage::writeDataItems(const Items& items) { return writeDataItemsIfUnchanged({}, items); }

platform::OSStatus QORSecureStorage::writeDataItemsIfUnchanged(const Items& read, const Items& items) {
  initializeOnce();
  // The wrapper changes one item per call, so the batch goes to the keychain itself, with the items
  // as the wrapper writes them (service and account the key, not synchronizable, no label) and the
  // deletions as its queries for one key.
  std::vector<platform::KeychainItem> saves;
  saves.reserve(items.size());
  std::vector<platform::KeychainQuery> removals;
  for (const auto& [key, value] : items) {
    if (value) {
      // Accessibility is taken from the wrapper, which initializeOnce above has already set.
      saves.push_back({key, key, false, std::nullopt, ZIBKeychain::accessibilityType(), *value});
    } else {
      // A nullopt value becomes a deletion query instead of a save.
      removals.push_back(queryFor(key));
    }
  }
  std::vector<platform::KeychainExpectation> unchanged;
  unchanged.reserve(read.size());
  // A nullopt value expects the item to be absent.
  for (const auto& [key, value] : read) unchanged.push_back({queryFor(key), value});
  const platform::OSStatus status = platform::Keychain::shared()->saveAllIfUnchanged(unchanged, saves, removals);
  // The values may be keys (the utility private key, the token): our copies go once written.
  for (auto& save : saves) platform::secureWipe(save.data);
  return status;
}

platform::OptBytes QORSecureStorage::dataFromString(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // Raw bytes with no terminator; an empty text gives zero bytes, not nullopt.
  return platform::Bytes(text->begin(), text->end());
}

std::string QORSecureStorage::statusText(platform::OSStatus status) {
  // This status gets its own text before the wrapper is asked for a description.
  if (status == platform::errKeychainChangedSinceRead) {
    return "status " + std::to_string(status) + " (changed since it was read)";
  }
  auto error = ZIBKeychainQuery::errorWithCode(status);
  std::string text = "status " + std::to_string(status);
  // When the wrapper has no error for the code, the text is just "status " and the number.
  return error ? text + " (" + error->localizedDescription() + ")" : text;
}

bool QORSecureStorage::deleteDataForKey(const std::string& key) {
  initializeOnce();
  // The error is asked for only to tell "already gone" apart from a failure.
  std::optional<platform::Error> error;
  // A missing item counts as deleted, so reset on a store that was never written still gives true.
  return ZIBKeychain::deletePasswordForService(key, key, &error) ||
         (error && error->code == platform::errSecItemNotFound);
}

bool QORSecureStorage::reset() {
  const char* const forgotten[] = {kQORSecureStorageHost,
                                   kQORSecureStorageWebSocketHost,
                                   kQORSecureStoragePubVtnBase64,
                                   kQORSecureStorageInstallationId,
                                   kQORSecureStorageEnrollmentId,
                                   kQORSecureStorageSkVTN,
                                   kQORSecureStorageAppPNS,
                                   kQORSecureStoragePublicQorBase64,
                                   kQORSecureStoragePrivateQorBase64,
                                   kQORSecureStorageRsaUtilityPrivate};
  bool allGone = true;
  // The delete comes first in the && so every key is tried even after one fails; with allGone
  // first, the first failure would skip the rest.
  for (const char* key : forgotten) allGone = deleteDataForKey(key) && allGone;
  return allGone;
}

}  // namespace qor
