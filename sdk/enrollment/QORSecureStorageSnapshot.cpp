/*
 * Captures and restores the enrollment's keychain items. A fixed key list, built once, gives every
 * item its index. setupSelf reads all of the items in one pass into items_, in that order. apply
 * reads them again, compares them index by index and writes back only the ones that changed. The
 * getters look a key up by name in items_.
 */
#include "qor/sdk/enrollment/QORSecureStorageSnapshot.h"

#include <algorithm>

#include "qor/common/keystore/SensitiveDataManager.h"
#include "qor/common/storage/QORSecureStorage.h"

namespace qor::inline v2 {
namespace {

// The items in the order the snapshot reads and writes them; the key store's between the device
// identifier and the utility key.
const std::vector<std::string>& snapshotKeys() {
  // Built on the first call; the key store's item keys come after the device identifier and before
  // the utility key, and this order is what readForKeys' indices refer to.
  static const auto* keys = [] {
    auto* made = new std::vector<std::string>{
        kQORSecureStorageHost,          kQORSecureStorageWebSocketHost,   kQORSecureStoragePubVtnBase64,
        kQORSecureStorageInstallationId, kQORSecureStorageEnrollmentId,   kQORSecureStorageExternalId,
        kQORSecureStorageSkVTN,          kQORSecureStorageAppPNS,         kQORSecureStoragePublicQorBase64,
        kQORSecureStoragePrivateQorBase64, kQORSecureStorageDeviceId};
    const auto& store = SensitiveDataManager::itemKeys();
    made->insert(made->end(), store.begin(), store.end());
    made->push_back(kQORSecureStorageRsaUtilityPrivate);
    return made;
  }();  // never destroyed: a use during exit stays safe
  return *keys;
}

}  // namespace

std::shared_ptr<QORSecureStorageSnapshot> QORSecureStorageSnapshot::create() {
  auto snapshot = std::shared_ptr<QORSecureStorageSnapshot>(new QORSecureStorageSnapshot());
  snapshot->setupSelf();
  return snapshot;
}

void QORSecureStorageSnapshot::setupSelf() {
  const auto& keys = snapshotKeys();
  items_.clear();
  // Every key first gets an empty entry, so an item the read does not report stays absent and
  // every index the callback passes already exists.
  for (const auto& key : keys) items_.emplace_back(key, std::nullopt);
  QORSecureStorage::readForKeys(keys, [this](size_t index, std::optional<std::span<const uint8_t>> data) {
    if (data) items_[index].second = platform::SecretBytes::copyOf(*data);
  });
}

platform::OSStatus QORSecureStorageSnapshot::apply() const {
  const auto& keys = snapshotKeys();
  std::vector<bool> differs(keys.size(), false);
  QORSecureStorage::readForKeys(keys, [&](size_t index, std::optional<std::span<const uint8_t>> now) {
    const auto& kept = items_[index].second;
    // An item differs when it is present on one side only, or when both sides hold unequal bytes;
    // two absent items match.
    differs[index] = kept.has_value() != now.has_value() ||
                     (kept && !std::ranges::equal(kept->exposeSecret(), *now));
  });
  // The keychain takes plain bytes: the copies for the write are wiped once it is done.
  QORSecureStorage::Items changed;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (!differs[i]) continue;
    const auto& kept = items_[i].second;
    // An absent kept value goes in as nullopt, which the write takes as deleting that item.
    changed.emplace_back(items_[i].first, kept ? std::optional(platform::Bytes(kept->exposeSecret().begin(),
                                                                               kept->exposeSecret().end()))
                                               : std::nullopt);
  }
  // When nothing differs, no keychain transaction is started.
  if (changed.empty()) return platform::errSecSuccess;
  const platform::OSStatus status = QORSecureStorage::writeDataItems(changed);
  for (auto& [key, value] : changed) {
    if (value) platform::secureWipe(*value);
  }
  return status;
}

const platform::OptSecretBytes& QORSecureStorageSnapshot::valueOf(const std::string& key) const {
  for (const auto& [name, value] : items_) {
    if (name == key) return value;
  }
  // A key not in the list gets a shared empty value, so the returned reference never points to a
  // temporary.
  static const platform::OptSecretBytes none;
  return none;
}

QORSecureStorageSnapshot::OptString QORSecureStorageSnapshot::textOf(const std::string& key) const {
  const auto& value = valueOf(key);
  return QORSecureStorage::stringFromBytes(value ? std::optional(value->exposeSecret()) : std::nullopt);
}

}  // namespace qor
