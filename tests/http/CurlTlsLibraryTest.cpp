#include <gtest/gtest.h>

#include <openssl/crypto.h>

#include "qor/platform/http/internal/Curl.h"

namespace platform::http {
namespace {

struct TlsCase {
  const char* curlTls;  // libcurl's ssl_version
  unsigned long linkedMajor;
  bool fits;
};

TEST(CurlTlsLibrary, OnlyOpenSSLOfTheLinkedMajorInUseFits) {
  const TlsCase cases[] = {
      {"OpenSSL/3.0.11", 3, true},
      {"OpenSSL/3.2.1", 3, true},  // the same major keeps its ABI across minors
      {"OpenSSL/3.0.11", 4, false},
      {"OpenSSL/1.1.1w", 3, false},
      {"OpenSSL/30.0.1", 3, false},
      {"OpenSSL/3", 3, false},
      {"OpenSSL/", 3, false},
      {"OpenSSLx/3.0.1", 3, false},
      {"LibreSSL/3.8.2", 3, false},  // its major 3 is not OpenSSL's
      {"BoringSSL", 3, false},
      {"GnuTLS/3.7.9", 3, false},
      {"", 3, false},
      {nullptr, 3, false},
      // With several TLS libraries built in, the ones not in use stand in parentheses.
      {"OpenSSL/3.0.11 (GnuTLS/3.7.9)", 3, true},
      {"(GnuTLS/3.7.9) OpenSSL/3.0.11", 3, true},
      {"(OpenSSL/3.0.11) GnuTLS/3.7.9", 3, false},
      {"(OpenSSL/3.0.11)", 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.curlTls ? c.curlTls : "(null)") + " against major " + std::to_string(c.linkedMajor));
    auto mismatch = tlsLibraryMismatch(c.curlTls, c.linkedMajor, "OpenSSL 3.0.11 19 Sep 2023");
    EXPECT_EQ(!mismatch.has_value(), c.fits) << mismatch.value_or("");
    if (mismatch) {
      EXPECT_NE(mismatch->find("OpenSSL 3.0.11 19 Sep 2023"), std::string::npos) << *mismatch;
    }
  }
}

TEST(CurlTlsLibrary, TheReasonNamesLibcurlsLibrary) {
  auto mismatch = tlsLibraryMismatch("(OpenSSL/3.0.11) GnuTLS/3.7.9", 3, "OpenSSL 3.0.11");
  ASSERT_TRUE(mismatch);
  EXPECT_NE(mismatch->find("GnuTLS/3.7.9"), std::string::npos) << *mismatch;
}

// This machine's libcurl is built on the OpenSSL the library links, so requests go through.
TEST(CurlTlsLibrary, TheLoadedLibrariesFit) {
  EXPECT_FALSE(loadedTlsLibraryMismatch()) << *loadedTlsLibraryMismatch();
  EXPECT_EQ(OpenSSL_version_num() >> 28, static_cast<unsigned long>(OPENSSL_VERSION_MAJOR));
}

}  // namespace
}  // namespace platform::http
