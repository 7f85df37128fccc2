#include "qor/common/keystore/SensitiveDataManager.h"

#include "qor/common/crypto/QORCryptUtilsAsymmetric.h"
#include "qor/common/crypto/QORCryptUtilsSymmetric.h"
#include "qor/common/request/QORJsonByteObjectConverter.h"
#include "qor/common/storage/QORCommonData.h"
#include "qor/common/storage/QORSecureStorage.h"
#include "qor/platform/keychain/Keychain.h"

namespace qor::inline v2 {

namespace {

using SealedPair = SensitiveDataManager::SealedPair;
using StoredPairs = SensitiveDataManager::StoredPairs;

bool hasBytes(const std::shared_ptr<QORSecretKey>& key) { return key && key->hasData(); }

bool opens(const std::shared_ptr<SensitiveData>& data) {
  return hasBytes(data->prvClient()) && hasBytes(data->pubSps());
}

std::shared_ptr<SensitiveData> open(const SealedPair& pair, const std::shared_ptr<QORSecretKey>& prvStorage) {
  auto session = SensitiveDataManager::decryptSkSession(pair.skSession, prvStorage);
  return SensitiveDataManager::decryptSensitiveData(pair.sensitiveData, session);
}

// The earlier pairs after a re-sealing: the old current pair, then the earlier ones down to the one
// that opened (nullopt: the current one did), at most the bound; `dropped` counts those left out.
std::vector<SealedPair> earlierAfterRotation(const SensitiveDataManager::OpenedStore& opened, size_t& dropped) {
  std::vector<SealedPair> earlier;
  if (!opened.stored.current.empty()) earlier.push_back(opened.stored.current);
  if (opened.earlierIndex) {
    const auto& older = opened.stored.earlier;
    earlier.insert(earlier.end(), older.begin(), older.begin() + static_cast<std::ptrdiff_t>(*opened.earlierIndex + 1));
  }
  dropped = 0;
  if (earlier.size() > SensitiveDataManager::kMaxEarlierPairs) {
    // The one that opened, and the newest ones: those the server may hold.
    dropped = earlier.size() - SensitiveDataManager::kMaxEarlierPairs;
    earlier.erase(earlier.end() - static_cast<std::ptrdiff_t>(dropped) - 1, earlier.end() - 1);
  }
  return earlier;
}

// The pairs that the items of itemKeys(), in that order, hold.
StoredPairs pairsOf(const std::vector<platform::OptBytes>& items) {
  StoredPairs pairs{{items[0], items[1]}, {}};
  for (size_t i = 2; i + 1 < items.size(); i += 2) {
    SealedPair pair{items[i], items[i + 1]};
    if (!pair.empty()) pairs.earlier.push_back(std::move(pair));
  }
  return pairs;
}

}  // namespace

const std::vector<std::string>& SensitiveDataManager::itemKeys() {
  static const auto* keys = [] {
    auto* made =
        new std::vector<std::string>{kQORSecureStorageSensitiveDataEncrypted, kQORSecureStorageSkSessionEncrypted};
    for (size_t i = 0; i < kMaxEarlierPairs; ++i) {
      // The first earlier pair keeps the names devices already hold.
      const std::string suffix = i == 0 ? "" : std::to_string(i);
      made->push_back(kQORSecureStorageSensitiveDataEncryptedKept + suffix);
      made->push_back(kQORSecureStorageSkSessionEncryptedKept + suffix);
    }
    return made;
  }();  // never destroyed: a use during exit stays safe
  return *keys;
}

std::optional<SealedPair> SensitiveDataManager::sealSensitiveData(const std::shared_ptr<SensitiveData>& data,
                                                                  const std::shared_ptr<QORSecretKey>& pubStorage) {
  // Both halves or nothing: a new record beside an old or missing session key could never be
  // opened again, and every later authorization would fail.
  auto session =
      SkSessionData::create(QORCryptUtilsSymmetric::generateSecretKey(), QORCryptUtilsSymmetric::generateIV());
  SealedPair pair{encryptSensitiveData(data, session), encryptSkSession(session, pubStorage)};
  if (!pair.sensitiveData || !pair.skSession) return std::nullopt;
  return pair;
}

bool SensitiveDataManager::saveSensitiveData(const std::shared_ptr<SensitiveData>& data,
                                             const std::shared_ptr<QORSecretKey>& pubStorage) {
  auto sealed = sealSensitiveData(data, pubStorage);
  // A new store: a pair of an earlier one must not open in its place.
  return sealed && setStoredPairs({std::move(*sealed), {}});
}

std::shared_ptr<SensitiveData> SensitiveDataManager::getSensitiveDataWithPrvStorage(
    const std::shared_ptr<QORSecretKey>& prvStorage) {
  // One read transaction, as the pair is written in one: two reads could take the session key of
  // one pair and the record of the next that another process wrote in between, which never open.
  auto sealed =
      QORSecureStorage::dataForKeys({kQORSecureStorageSkSessionEncrypted, kQORSecureStorageSensitiveDataEncrypted});
  return open({std::move(sealed[1]), std::move(sealed[0])}, prvStorage);
}

std::optional<SensitiveDataManager::OpenedStore> SensitiveDataManager::openStore(
    const std::shared_ptr<QORSecretKey>& prvStorage) {
  const auto& keys = itemKeys();
  auto values = QORSecureStorage::dataForKeys(keys);
  OpenedStore opened{nullptr, pairsOf(values), std::nullopt, {}};
  for (size_t i = 0; i < keys.size(); ++i) opened.read.emplace_back(keys[i], std::move(values[i]));
  if (auto data = open(opened.stored.current, prvStorage); opens(data)) {
    opened.data = std::move(data);
    return opened;
  }
  for (size_t i = 0; i < opened.stored.earlier.size(); ++i) {
    if (auto data = open(opened.stored.earlier[i], prvStorage); opens(data)) {
      opened.data = std::move(data);
      opened.earlierIndex = i;
      return opened;
    }
  }
  return std::nullopt;
}

SensitiveDataManager::Rotation SensitiveDataManager::rotateSensitiveData(
    const OpenedStore& opened, const std::shared_ptr<QORSecretKey>& pubStorageNext) {
  Rotation rotation;
  auto sealed = sealSensitiveData(opened.data, pubStorageNext);
  if (!sealed) return rotation;
  StoredPairs next{std::move(*sealed), earlierAfterRotation(opened, rotation.droppedPairs)};
  rotation.status = QORSecureStorage::writeDataItemsIfUnchanged(opened.read, itemsOf(next));
  if (rotation.status != platform::errSecSuccess) {
    rotation.outcome = rotation.status == platform::errKeychainChangedSinceRead ? Rotation::Outcome::changed
                                                                                : Rotation::Outcome::notWritten;
    return rotation;
  }
  rotation.outcome = Rotation::Outcome::resealed;
  rotation.current = std::move(next.current);
  return rotation;
}

SensitiveDataManager::Drop SensitiveDataManager::dropEarlierPairs(const SealedPair& current,
                                                                  platform::OSStatus* status) {
  const StoredPairs stored = storedPairs();
  // Another process may have sealed the store anew since: its earlier pairs are not ours to drop.
  if (stored.current != current) return Drop::currentChanged;
  if (stored.earlier.empty()) return Drop::nothingToDrop;
  QORSecureStorage::Items removals;
  const auto& keys = itemKeys();
  for (size_t i = 2; i < keys.size(); ++i) removals.emplace_back(keys[i], std::nullopt);
  const platform::OSStatus written = QORSecureStorage::writeDataItemsIfUnchanged(
      {{keys[0], current.sensitiveData}, {keys[1], current.skSession}}, removals);
  if (written == platform::errKeychainChangedSinceRead) return Drop::currentChanged;
  if (status) *status = written;
  return written == platform::errSecSuccess ? Drop::dropped : Drop::notWritten;
}

StoredPairs SensitiveDataManager::storedPairs() { return pairsOf(QORSecureStorage::dataForKeys(itemKeys())); }

QORSecureStorage::Items SensitiveDataManager::itemsOf(const StoredPairs& pairs) {
  const auto& keys = itemKeys();
  QORSecureStorage::Items items;
  items.reserve(keys.size());
  items.emplace_back(keys[0], pairs.current.sensitiveData);
  items.emplace_back(keys[1], pairs.current.skSession);
  for (size_t i = 0; i < kMaxEarlierPairs; ++i) {
    const SealedPair none;
    const SealedPair& pair = i < pairs.earlier.size() ? pairs.earlier[i] : none;
    items.emplace_back(keys[2 + 2 * i], pair.sensitiveData);
    items.emplace_back(keys[3 + 2 * i], pair.skSession);
  }
  return items;
}

bool SensitiveDataManager::setStoredPairs(const StoredPairs& pairs) {
  // One transaction: a process killed between two writes would leave an unopenable mix.
  return QORSecureStorage::setDataItems(itemsOf(pairs));
}

platform::OptBytes SensitiveDataManager::encryptSensitiveData(const std::shared_ptr<SensitiveData>& data,
                                                              const std::shared_ptr<SkSessionData>& skSession) {
  if (!data || !skSession) return std::nullopt;
  auto plain = QORJsonByteObjectConverter::secretDataFromDictionary(data->dictionary());
  return QORCryptUtilsSymmetric::encryptData(plain, skSession->skStorage(), skSession->nIV());
}

platform::OptBytes SensitiveDataManager::encryptSkSession(const std::shared_ptr<SkSessionData>& skSession,
                                                          const std::shared_ptr<QORSecretKey>& pubStorage) {
  if (!skSession) return std::nullopt;
  auto plain = QORJsonByteObjectConverter::secretDataFromDictionary(skSession->dictionary());
  // The RSA step would seal nil as the empty message; a session without its JSON is no session.
  if (!plain) return std::nullopt;
  return QORCryptUtilsAsymmetric::encryptData(plain, pubStorage);
}

std::shared_ptr<SkSessionData> SensitiveDataManager::decryptSkSession(const platform::OptBytes& data,
                                                                      const std::shared_ptr<QORSecretKey>& prvStorage) {
  auto plain = QORCryptUtilsAsymmetric::decryptData(data, prvStorage);
  return SkSessionData::initWithDictionary(QORJsonByteObjectConverter::secretDictionaryFromData(plain));
}

std::shared_ptr<SensitiveData> SensitiveDataManager::decryptSensitiveData(
    const platform::OptBytes& data, const std::shared_ptr<SkSessionData>& skSession) {
  platform::OptSecretBytes plain;
  if (skSession) plain = QORCryptUtilsSymmetric::decryptData(data, skSession->skStorage(), skSession->nIV());
  return SensitiveData::initWithDictionary(QORJsonByteObjectConverter::secretDictionaryFromData(plain));
}

}  // namespace qor
