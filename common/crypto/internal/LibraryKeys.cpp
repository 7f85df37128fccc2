/*
 * Keeps the library's parsed form of a key in one mutex-guarded slot of its QORSecretKey, and
 * remembers process-wide which private keys passed validation. The RSA getters either return a
 * kept form of their type or decode, validate and store a new one. The slot holds one form at a
 * time, so storing a form of another type replaces the kept one.
 */
#include "qor/common/crypto/internal/LibraryKeys.h"

#include <algorithm>
#include <atomic>

#include <cryptopp/sha.h>

#include "qor/common/crypto/QORCryptUtils.h"

namespace qor::inline v2::internal {

// The one door to the parsed key a QORSecretKey keeps.
struct LibraryKeySlot {
  template <class T>
  static std::shared_ptr<T> get(const QORSecretKey& key) {
    // Each access locks the key's own mutex; dynamic_pointer_cast gives nullptr when the kept form
    // is absent or of another type.
    std::lock_guard lock(key.libraryKeyMutex_);
    return std::dynamic_pointer_cast<T>(key.libraryKey_);
  }
  // The kept holder of the type, or a new empty one that is kept from now on.
  template <class T>
  static std::shared_ptr<T> getOrMake(const QORSecretKey& key) {
    std::lock_guard lock(key.libraryKeyMutex_);
    if (auto kept = std::dynamic_pointer_cast<T>(key.libraryKey_)) return kept;
    auto made = std::make_shared<T>();
    // A kept holder of another type is replaced here, and its form is dropped with it.
    key.libraryKey_ = made;
    return made;
  }
  static void set(const QORSecretKey& key, std::shared_ptr<LibraryKey> parsed) {
    std::lock_guard lock(key.libraryKeyMutex_);
    key.libraryKey_ = std::move(parsed);
  }
};

namespace {

std::atomic<uint64_t> gPrivateKeyValidations{0};
std::atomic<uint64_t> gPublicKeyDecodes{0};

DigestSet::Digest digestOf(std::span<const uint8_t> bytes) {
  DigestSet::Digest digest;
  CryptoPP::SHA256().CalculateDigest(digest.data(), bytes.data(), bytes.size());
  return digest;
}

}  // namespace

std::shared_ptr<AesGcmLibraryKey> aesGcmKeyOf(const QORSecretKey& key) {
  return LibraryKeySlot::getOrMake<AesGcmLibraryKey>(key);
}

std::shared_ptr<const RsaPublicLibraryKey> rsaPublicKeyOf(const QORSecretKey& key) {
  // Two threads may both miss and decode; the last set wins, and each caller still returns a valid
  // form of its own.
  if (auto kept = LibraryKeySlot::get<RsaPublicLibraryKey>(key)) return kept;
  auto parsed = std::make_shared<RsaPublicLibraryKey>();
  ++gPublicKeyDecodes;
  loadKey(parsed->encryptor.AccessKey(), *key.exposeSecret());
  if (!parsed->encryptor.GetKey().Validate(CryptoPP::NullRNG(), 0)) {
    QORCryptUtils::logCryptoPPException("Rsa public key validation failed");
    return nullptr;
  }
  LibraryKeySlot::set(key, parsed);
  return parsed;
}

std::shared_ptr<const RsaPrivateLibraryKey> rsaPrivateKeyOf(const QORSecretKey& key,
                                                            CryptoPP::RandomNumberGenerator& rng) {
  if (auto kept = LibraryKeySlot::get<RsaPrivateLibraryKey>(key)) return kept;
  auto parsed = std::make_shared<RsaPrivateLibraryKey>();
  loadKey(parsed->decryptor.AccessKey(), *key.exposeSecret());
  // The digest is taken after loadKey, so bytes that fail to decode throw before they reach the
  // set.
  const DigestSet::Digest digest = digestOf(*key.exposeSecret());
  if (!validatedPrivateKeys().use(digest)) {
    ++gPrivateKeyValidations;
    if (!parsed->decryptor.GetKey().Validate(rng, 2)) {
      QORCryptUtils::logCryptoPPException("Rsa private key validation failed");
      return nullptr;
    }
    validatedPrivateKeys().insert(digest);
  }
  LibraryKeySlot::set(key, parsed);
  return parsed;
}

bool DigestSet::refreshLocked(const Digest& digest) {
  const auto found = std::find(entries_.begin(), entries_.end(), digest);
  if (found == entries_.end()) return false;
  // rotate moves the found digest to the end and shifts the later ones down: refreshing A in [A,
  // B, C] gives [B, C, A].
  std::rotate(found, found + 1, entries_.end());
  return true;
}

bool DigestSet::use(const Digest& digest) {
  std::lock_guard lock(mutex_);
  return refreshLocked(digest);
}

bool DigestSet::contains(const Digest& digest) const {
  std::lock_guard lock(mutex_);
  return std::find(entries_.begin(), entries_.end(), digest) != entries_.end();
}

void DigestSet::insert(const Digest& digest) {
  std::lock_guard lock(mutex_);
  // Capacity 0 remembers nothing, and a digest already present is only moved to the end.
  if (capacity_ == 0 || refreshLocked(digest)) return;
  // A full set drops its front, the least recently used: with 32 kept, a new 33rd digest evicts
  // entries_[0] and lands at index 31.
  if (entries_.size() == capacity_) entries_.erase(entries_.begin());
  entries_.push_back(digest);
}

void DigestSet::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

DigestSet& validatedPrivateKeys() {
  static auto* set = new DigestSet(kValidatedPrivateKeys);  // never destroyed, like the other process-wide state
  return *set;
}

uint64_t privateKeyValidationCount() { return gPrivateKeyValidations.load(); }

uint64_t publicKeyDecodeCount() { return gPublicKeyDecodes.load(); }

}  // namespace qor::internal
