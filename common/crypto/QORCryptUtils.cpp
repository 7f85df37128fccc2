/*
 * Holds one process-wide slot for the observer of crypto failures, and derives nonces.
 * setCryptoFailureObserver replaces the slot's observer under its mutex. logCryptoPPException
 * copies the shared pointer under that mutex and calls the observer outside the lock, so the
 * observer being run stays alive even if another thread replaces it meanwhile. The seeded nonce is
 * MD5 over the data and then the text.
 */
#include "qor/common/crypto/QORCryptUtils.h"

#include <memory>
#include <mutex>

#include "qor/common/crypto/QORCryptUtilsMD5.h"
#include "qor/common/crypto/QORCryptUtilsSymmetric.h"
#include "qor/common/crypto/internal/CryptoFailureObserver.h"

namespace qor::inline v2 {
namespace {

struct ObserverSlot {
  std::mutex mutex;
  std::shared_ptr<const internal::CryptoFailureObserver> observer;
};

ObserverSlot& observerSlot() {
  static auto* slot = new ObserverSlot;  // never destroyed: a failure during exit stays safe
  return *slot;
}

}  // namespace

void internal::setCryptoFailureObserver(CryptoFailureObserver observer) {
  auto& slot = observerSlot();
  // An empty observer stores nullptr, which clears the slot so later failures are discarded.
  auto kept = observer ? std::make_shared<const CryptoFailureObserver>(std::move(observer)) : nullptr;
  std::lock_guard lock(slot.mutex);
  slot.observer = std::move(kept);
}

platform::OptBytes QORCryptUtils::generateNonce() { return QORCryptUtilsSymmetric::generateIV(); }

platform::Bytes QORCryptUtils::generateNonce(const std::optional<std::string>& text, const platform::OptBytes& data) {
  platform::Bytes input;
  if (data) input = *data;
  if (text) input.insert(input.end(), text->begin(), text->end());
  platform::Bytes digest = QORCryptUtilsMD5::encode(input);
  // The seed may be key material of the run.
  platform::secureWipe(input);
  return digest;
}

void QORCryptUtils::logCryptoPPException(const char* message) noexcept {
  auto& slot = observerSlot();
  std::shared_ptr<const internal::CryptoFailureObserver> observer;
  {
    std::lock_guard lock(slot.mutex);
    observer = slot.observer;
  }
  if (!observer) return;
  // Anything the observer throws is swallowed, because an exception leaving this noexcept function
  // would end the process.
  try {
    (*observer)(message);
  } catch (...) {
  }
}

}  // namespace qor
