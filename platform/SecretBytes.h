// Bytes that are a secret: a PIN, a private or session key, an enrollment token, a decrypted body
// that carries one. They leave memory when their holder lets them go: the buffer is wiped before it
// is freed (also each buffer left behind when it grows), a moved-from value is empty and owns
// nothing, and copying does not compile. There is no conversion to std::string, Bytes or JSON; the
// one way to the bytes is `exposeSecret...`, so every call that needs them can be found by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qor/platform/Bytes.h"
#include "qor/platform/QORPlatformExport.h"

namespace platform::inline qor_v2 {

// An allocator whose blocks are wiped before they go back to `Upstream`. Containers built on it
// (a growing buffer, a JSON text being read) leave no copy behind in freed memory.
template <class T, class Upstream = std::allocator<T>>
struct WipingAllocator : Upstream {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = WipingAllocator<U, typename std::allocator_traits<Upstream>::template rebind_alloc<U>>;
  };

  WipingAllocator() = default;
  template <class U, class V>
  WipingAllocator(const WipingAllocator<U, V>& other) noexcept : Upstream(static_cast<const V&>(other)) {}

  T* allocate(size_t n) { return std::allocator_traits<Upstream>::allocate(*this, n); }
  void deallocate(T* p, size_t n) noexcept {
    secureWipe(p, n * sizeof(T));
    std::allocator_traits<Upstream>::deallocate(*this, p, n);
  }

  template <class U, class V>
  bool operator==(const WipingAllocator<U, V>&) const noexcept {
    return true;
  }
};

using WipedBytes = std::vector<uint8_t, WipingAllocator<uint8_t>>;
using WipedString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// Drops the first `count` bytes of a buffer that is read from the front (a receive buffer). What
// stays moves down, and the copy it leaves behind the new end is wiped with the bytes dropped.
inline void eraseFrontWiping(WipedBytes& buffer, size_t count) noexcept {
  if (count >= buffer.size()) {
    secureWipe(buffer.data(), buffer.size());
    buffer.clear();
    return;
  }
  const size_t rest = buffer.size() - count;
  std::memmove(buffer.data(), buffer.data() + count, rest);
  secureWipe(buffer.data() + rest, count);
  buffer.resize(rest);
}

template <class Allocator = WipingAllocator<uint8_t>>
class BasicSecretBytes {
 public:
  BasicSecretBytes() = default;
  // `size` zero bytes, to be filled through exposeSecretMutable().
  explicit BasicSecretBytes(size_t size) : bytes_(size) {}
  ~BasicSecretBytes() { clear(); }

  BasicSecretBytes(BasicSecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.clear(); }
  BasicSecretBytes& operator=(BasicSecretBytes&& other) noexcept {
    if (this != &other) {
      clear();
      bytes_ = std::move(other.bytes_);
      other.clear();
    }
    return *this;
  }
  BasicSecretBytes(const BasicSecretBytes&) = delete;
  BasicSecretBytes& operator=(const BasicSecretBytes&) = delete;

  // A secret copied from plain storage; the caller still owns, and should wipe, the source.
  static BasicSecretBytes copyOf(std::span<const uint8_t> bytes) {
    BasicSecretBytes out;
    out.append(bytes);
    return out;
  }
  static BasicSecretBytes copyOf(std::string_view text) {
    return copyOf(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  // A secret taken over from plain storage, which is wiped and emptied.
  static BasicSecretBytes takeFrom(Bytes&& bytes) {
    auto out = copyOf(bytes);
    secureWipe(bytes.data(), bytes.size());
    bytes.clear();
    bytes.shrink_to_fit();
    return out;
  }
  static BasicSecretBytes takeFrom(std::string&& text) {
    auto out = copyOf(std::string_view(text));
    secureWipe(text);
    text.clear();
    text.shrink_to_fit();
    return out;
  }

  // Takes over a buffer that already wipes itself, without a copy.
  static BasicSecretBytes adopt(std::vector<uint8_t, Allocator>&& buffer) noexcept {
    BasicSecretBytes out;
    out.bytes_ = std::move(buffer);
    return out;
  }

  // A second holder of the same secret, made on purpose.
  BasicSecretBytes duplicate() const { return copyOf(exposeSecret()); }

  size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }

  // Wipes the bytes now and gives the buffer back.
  void clear() noexcept {
    secureWipe(bytes_.data(), bytes_.size());
    bytes_.clear();
    WipedBuffer().swap(bytes_);
  }
  void append(std::span<const uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  void append(std::string_view text) {
    append(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  void resize(size_t size) {
    if (size < bytes_.size()) secureWipe(bytes_.data() + size, bytes_.size() - size);
    bytes_.resize(size);
  }

  // The ways out. Keep what they return no longer than the call that needs it.
  std::span<const uint8_t> exposeSecret() const noexcept { return {bytes_.data(), bytes_.size()}; }
  std::span<uint8_t> exposeSecretMutable() noexcept { return {bytes_.data(), bytes_.size()}; }
  std::string_view exposeSecretText() const noexcept {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }

  // Equality in time that depends only on the lengths, for comparing secrets.
  friend bool constantTimeEquals(const BasicSecretBytes& a, const BasicSecretBytes& b) noexcept {
    if (a.size() != b.size()) return false;
    uint8_t diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= a.bytes_[i] ^ b.bytes_[i];
    return diff == 0;
  }

 private:
  using WipedBuffer = std::vector<uint8_t, Allocator>;
  WipedBuffer bytes_;
};

using SecretBytes = BasicSecretBytes<>;
using OptSecretBytes = std::optional<SecretBytes>;

}  // namespace platform
