// OpenSSL frees its whole state at exit (an atexit handler it registers when first set up), while
// the SDK's threads, which are never stopped, may be inside OpenSSL: a host that exits during a
// TLS handshake or a trust check crashed there. Set up when the library loads, before anything in
// the process uses OpenSSL, it keeps its state to the end instead, as a kill would; a host that set
// OpenSSL up before loading us keeps its choice (the first set-up decides).
#include <openssl/crypto.h>

namespace platform::inline qor_v2::detail {
namespace {

[[gnu::constructor]] void keepOpenSSLStateToTheEnd() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }

}  // namespace
}  // namespace platform::detail
