#include "qor/platform/security/TrustStore.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include <openssl/pem.h>

#include "qor/platform/security/SecCertificate.h"
#include "qor/platform/internal/ReadFile.h"
#include "qor/platform/security/internal/TrustAnchors.h"

namespace platform::inline qor_v2 {
namespace {

struct Anchors {
  std::mutex mutex;
  std::vector<Bytes> der;
};

Anchors& anchors() {
  static Anchors* a = new Anchors();
  return *a;
}

}  // namespace

bool TrustStore::addTestAnchorsFromPEM(std::string_view pem) {
  auto certs = SecCertificate::createFromPEM(pem);
  if (certs.empty()) return false;
  std::lock_guard lock(anchors().mutex);
  for (const auto& c : certs) anchors().der.push_back(c->data());
  return true;
}

bool TrustStore::addTestAnchorsFromFile(const std::string& path) {
  const auto text = detail::readFile(path);
  return text && addTestAnchorsFromPEM(*text);
}

void TrustStore::removeTestAnchors() {
  std::lock_guard lock(anchors().mutex);
  anchors().der.clear();
}

namespace detail {

std::shared_ptr<const CertificateBundle> bundleCertificates(const std::string& path) {
  // Never destroyed: threads of ours may still check a chain while the process exits.
  static auto* mutex = new std::mutex();
  static auto* read = new std::map<std::string, std::shared_ptr<const CertificateBundle>>();
  std::lock_guard lock(*mutex);
  if (auto it = read->find(path); it != read->end()) return it->second;
  const auto text = readFile(path);
  if (!text) return nullptr;
  auto bundle = std::make_shared<CertificateBundle>();
  BioPtr bio(BIO_new_mem_buf(text->data(), static_cast<int>(text->size())));
  // As X509_STORE_load_file reads a bundle: every certificate and revocation list in it.
  STACK_OF(X509_INFO)* infos = bio ? PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr) : nullptr;
  for (int i = 0; infos && i < sk_X509_INFO_num(infos); ++i) {
    X509_INFO* info = sk_X509_INFO_value(infos, i);
    if (info->x509 && X509_up_ref(info->x509)) bundle->certificates.emplace_back(info->x509);
    if (info->crl && X509_CRL_up_ref(info->crl)) bundle->revocations.emplace_back(info->crl);
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  ERR_clear_error();
  if (!infos || (bundle->certificates.empty() && bundle->revocations.empty())) return nullptr;
  read->emplace(path, bundle);
  return bundle;
}

void addBundle(X509_STORE* store, const CertificateBundle& bundle) {
  for (const auto& certificate : bundle.certificates) X509_STORE_add_cert(store, certificate.get());
  for (const auto& revocation : bundle.revocations) X509_STORE_add_crl(store, revocation.get());
  ERR_clear_error();  // a certificate the bundle holds twice
}

X509StorePtr makeAnchorStore() {
  X509StorePtr store(X509_STORE_new());
  if (!store) return store;
  // OpenSSL's default bundle and folder, as X509_STORE_set_default_paths finds them; the bundle is
  // read once per process (reading it costs more than a handshake), the folder is looked up lazily.
  const char* file = std::getenv(X509_get_default_cert_file_env());
  if (auto bundle = bundleCertificates(file ? file : X509_get_default_cert_file())) addBundle(store.get(), *bundle);
  const char* folder = std::getenv(X509_get_default_cert_dir_env());
  X509_STORE_load_path(store.get(), folder ? folder : X509_get_default_cert_dir());
  ERR_clear_error();  // a missing system folder is not a failure of the evaluation
  std::lock_guard lock(anchors().mutex);
  for (const auto& der : anchors().der) {
    if (auto cert = x509FromDer(der)) X509_STORE_add_cert(store.get(), cert.get());
  }
  ERR_clear_error();  // an anchor added twice
  return store;
}

}  // namespace detail
}  // namespace platform
