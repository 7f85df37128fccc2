#include "sdk/enrollment/QORSecureStorageSnapshot.h"

#include "common/keystore/SensitiveDataManager.h"
#include "common/storage/QORSecureStorage.h"

namespace qor {
namespace {

// The items in the order the snapshot reads and writes them; the key store's between the device
// identifier and the utility key.
const std::vector<std::string>& snapshotKeys() {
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
  auto values = QORSecureStorage::dataForKeys(keys);
  items_.clear();
  for (size_t i = 0; i < keys.size(); ++i) items_.emplace_back(keys[i], std::move(values[i]));
}

platform::OSStatus QORSecureStorageSnapshot::apply() const {
  const auto& keys = snapshotKeys();
  const auto now = QORSecureStorage::dataForKeys(keys);
  QORSecureStorage::Items changed;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].second != now[i]) changed.push_back(items_[i]);
  }
  if (changed.empty()) return platform::errSecSuccess;
  return QORSecureStorage::writeDataItems(changed);
}

const platform::OptBytes& QORSecureStorageSnapshot::valueOf(const std::string& key) const {
  for (const auto& [name, value] : items_) {
    if (name == key) return value;
  }
  static const platform::OptBytes none;
  return none;
}

QORSecureStorageSnapshot::OptString QORSecureStorageSnapshot::textOf(const std::string& key) const {
  return QORSecureStorage::stringFromData(valueOf(key));
}

}  // namespace qor
