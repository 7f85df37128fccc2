// A verification store with the system's anchors and the test anchors of TrustStore, and the system
// bundle behind it.
#pragma once

#include <memory>
#include <string>

#include "qor/platform/security/internal/OpenSSLHandles.h"

namespace platform::inline qor_v2::detail {

X509StorePtr makeAnchorStore();

using X509CrlPtr = std::unique_ptr<X509_CRL, OpenSSLDeleter<X509_CRL, X509_CRL_free>>;

struct CertificateBundle {
  std::vector<X509Ptr> certificates;
  std::vector<X509CrlPtr> revocations;
};

// What a CA bundle file holds, read once per process (its objects are kept for the process's life);
// null when the file does not read or holds nothing.
std::shared_ptr<const CertificateBundle> bundleCertificates(const std::string& path);
void addBundle(X509_STORE* store, const CertificateBundle& bundle);

}  // namespace platform::detail
