// Key bytes with a kind. The kind says where the bytes came from: 0 for an AES key or an agreed
// secret, 1 for a public key or any key restored from bytes or Base64, 2 for a freshly generated
// private key. Nothing branches on it.
//
// Immutable once made, so it may be shared between threads. The bytes are a platform::SecretBytes,
// wiped when the object goes away; `exposeSecret` is the one way to them. Beside them it keeps the
// crypto library's parsed form of the key, made by the crypto utilities on first use (thread-safe)
// and dropped with the object, so that a key is decoded once per object. A flow drops its key
// objects when its run ends, which takes both away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "qor/common/QORCommonExport.h"
#include "qor/platform/Bytes.h"
#include "qor/platform/SecretBytes.h"

namespace qor::inline v2 {

namespace internal {
class LibraryKey;
struct LibraryKeySlot;
}  // namespace internal

class QOR_COMMON_EXPORT QORSecretKey {
 public:
  // `data` may be nil: a key restored from text that is not Base64 has no bytes, and every
  // operation with it gives nil. Plain bytes are taken over and wiped.
  static std::shared_ptr<QORSecretKey> create(platform::OptBytes data, int type);
  static std::shared_ptr<QORSecretKey> adopt(platform::OptSecretBytes data, int type);

  QORSecretKey(platform::OptSecretBytes data, int type);
  ~QORSecretKey();
  QORSecretKey(const QORSecretKey&) = delete;
  QORSecretKey& operator=(const QORSecretKey&) = delete;

  bool hasData() const { return data_.has_value(); }
  // The key's bytes, for the call that needs them; nullopt when it has none.
  std::optional<std::span<const uint8_t>> exposeSecret() const {
    if (!data_) return std::nullopt;
    return data_->exposeSecret();
  }
  int type() const { return type_; }
  // Byte length of the key; 0 when it has no bytes.
  size_t keySize() const { return data_ ? data_->size() : 0; }

 private:
  friend struct internal::LibraryKeySlot;

  platform::OptSecretBytes data_;
  int type_;
  mutable std::mutex libraryKeyMutex_;
  mutable std::shared_ptr<internal::LibraryKey> libraryKey_;
};

}  // namespace qor
