// The stored values an enrollment run may change, as they stood when the snapshot was made, so that
// a failed run can put every one of them back (an absent value is absent again afterwards). The
// extra HTTP headers are left out. The values are read in one keychain read, so they are of one
// moment, and kept as the bytes stored, so that they come back byte for byte. They include the
// enrollment token and the utility private key, so every value is kept as a SecretBytes.
//
// Immutable once made: any thread may read it; `apply` writes to the keychain from the caller's.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qor/common/storage/QORSecureStorage.h"
#include "qor/platform/Bytes.h"
#include "qor/platform/OSStatus.h"
#include "qor/platform/SecretBytes.h"

namespace qor::inline v2 {

class QORSecureStorageSnapshot {
 public:
  using OptString = std::optional<std::string>;

  // init: captures the values now (setupSelf): the fourteen of the enrollment, the key store's
  // earlier pairs among them.
  static std::shared_ptr<QORSecureStorageSnapshot> create();

  // applySnapsot: writes back every captured value that differs from what is stored now, all in one
  // keychain transaction, so that a process killed during it never leaves a mix; a value that was
  // absent deletes its item. Writes nothing when nothing differs. The keychain's status (0 when
  // every value is back).
  platform::OSStatus apply() const;

  OptString host() const { return textOf(kQORSecureStorageHost); }
  OptString webSocketHost() const { return textOf(kQORSecureStorageWebSocketHost); }
  OptString pubVtnBase64() const { return textOf(kQORSecureStoragePubVtnBase64); }
  OptString installationId() const { return textOf(kQORSecureStorageInstallationId); }
  OptString enrollmentId() const { return textOf(kQORSecureStorageEnrollmentId); }
  OptString externalId() const { return textOf(kQORSecureStorageExternalId); }
  OptString skVTN() const { return textOf(kQORSecureStorageSkVTN); }
  OptString appPNS() const { return textOf(kQORSecureStorageAppPNS); }
  OptString pubQorBase64() const { return textOf(kQORSecureStoragePublicQorBase64); }
  OptString privateQorBase64() const { return textOf(kQORSecureStoragePrivateQorBase64); }
  OptString deviceId() const { return textOf(kQORSecureStorageDeviceId); }
  const platform::OptSecretBytes& sensitiveDataEncrypted() const {
    return valueOf(kQORSecureStorageSensitiveDataEncrypted);
  }
  const platform::OptSecretBytes& skSessionEncrypted() const { return valueOf(kQORSecureStorageSkSessionEncrypted); }
  const platform::OptSecretBytes& privateRsaUtilityKeyData() const {
    return valueOf(kQORSecureStorageRsaUtilityPrivate);
  }

 private:
  QORSecureStorageSnapshot() = default;
  void setupSelf();
  const platform::OptSecretBytes& valueOf(const std::string& key) const;
  OptString textOf(const std::string& key) const;

  std::vector<std::pair<std::string, platform::OptSecretBytes>> items_;  // in the order they are read
};

}  // namespace qor
