#include "qor/platform/http/internal/Curl.h"

#include <openssl/crypto.h>
#include <openssl/x509_vfy.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <charconv>
#include <vector>

#include "qor/platform/SystemLog.h"
#include "qor/platform/http/URLError.h"

namespace platform::inline qor_v2::http {

namespace {

curl_socket_t openCloseOnExecSocket(void*, curlsocktype, curl_sockaddr* address) {
  const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  return fd < 0 ? CURL_SOCKET_BAD : fd;
}

// The process's Unix sockets that a child would inherit through exec, in order.
std::vector<int> inheritedUnixSockets() {
  std::vector<int> found;
  DIR* folder = ::opendir("/proc/self/fd");  // opened close-on-exec by the C library
  if (!folder) return found;
  const int own = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9' || fd == own) continue;
    const int flags = ::fcntl(fd, F_GETFD);
    int domain = 0;
    socklen_t length = sizeof domain;
    if (flags < 0 || (flags & FD_CLOEXEC)) continue;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 && domain == AF_UNIX) found.push_back(fd);
  }
  ::closedir(folder);
  std::sort(found.begin(), found.end());
  return found;
}

size_t pendingBytes(int fd) {
  int count = 0;
  return ::ioctl(fd, FIONREAD, &count) == 0 && count > 0 ? static_cast<size_t>(count) : 0;
}

// libcurl 7.x makes the multi handle's wake-up socket pair without close-on-exec, and offers no
// option for it: the pair is told apart as the two such sockets that appeared during the call and
// of which one becomes readable on a wake-up. When that is not certain (a host thread made sockets
// of its own meanwhile), nothing is touched, since a host's descriptor is not ours to change.
CURLM* multiWithCloseOnExecWakeup() {
  const std::vector<int> before = inheritedUnixSockets();
  CURLM* multi = curl_multi_init();
  if (!multi) return multi;
  std::vector<int> appeared;
  const std::vector<int> after = inheritedUnixSockets();
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(appeared));
  if (appeared.size() != 2) return multi;
  const size_t waiting[2] = {pendingBytes(appeared[0]), pendingBytes(appeared[1])};
  curl_multi_wakeup(multi);  // the loop's first poll takes this byte
  const bool first = pendingBytes(appeared[0]) > waiting[0], second = pendingBytes(appeared[1]) > waiting[1];
  if (first != second) {
    for (int fd : appeared) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
  }
  return multi;
}

// The TLS library in use: the first word of the text not in parentheses.
std::string_view activeTlsLibrary(std::string_view text) {
  while (!text.empty()) {
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    const size_t end = std::min(text.find(' '), text.size());
    if (text.front() != '(') return text.substr(0, end);
    text.remove_prefix(end);
  }
  return {};
}

}  // namespace

CurlEasy::CurlEasy() : handle_(curl_easy_init()) {
  if (!handle_) return;
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_OPENSOCKETFUNCTION, &openCloseOnExecSocket);
}

CurlMulti::CurlMulti() : handle_(multiWithCloseOnExecWakeup()) {}
std::optional<std::string> tlsLibraryMismatch(const char* curlTls, unsigned long linkedMajor,
                                              std::string_view linkedName) {
  const std::string linked = "this library is linked with " + std::string(linkedName);
  if (!curlTls) return "libcurl has no TLS library, " + linked;
  const std::string_view active = activeTlsLibrary(curlTls);
  constexpr std::string_view kOpenSSL = "OpenSSL/";
  unsigned long major = 0;
  if (active.starts_with(kOpenSSL)) {
    const char* first = active.data() + kOpenSSL.size();
    const char* last = active.data() + active.size();
    const auto [end, error] = std::from_chars(first, last, major);
    if (error == std::errc() && end != first && end != last && *end == '.' && major == linkedMajor) {
      return std::nullopt;
    }
  }
  return "libcurl's TLS library is " + (active.empty() ? std::string("unknown") : std::string(active)) +
         ", " + linked;
}

const std::optional<std::string>& loadedTlsLibraryMismatch() {
  // Never destroyed: the session thread may still read it during the process's exit.
  static const auto* mismatch = new std::optional<std::string>([] {
    // OpenSSL 3 numbers its versions 0xMNN00PP0L: the major is the top four bits.
    auto found = tlsLibraryMismatch(curl_version_info(CURLVERSION_NOW)->ssl_version, OpenSSL_version_num() >> 28,
                                    OpenSSL_version(OPENSSL_VERSION));
    if (found) systemLog("URL session: every request fails: " + *found);
    return found;
  }());
  return *mismatch;
}

bool CurlHeaderList::append(const std::string& line) {
  curl_slist* grown = curl_slist_append(list_, line.c_str());
  if (!grown) return false;
  list_ = grown;
  return true;
}

long CurlEasy::responseCode() const {
  long code = 0;
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

std::string CurlEasy::effectiveURL() const {
  char* url = nullptr;
  curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &url);
  return url ? std::string(url) : std::string();
}

long CurlEasy::osErrno() const {
  long value = 0;
  curl_easy_getinfo(handle_, CURLINFO_OS_ERRNO, &value);
  return value;
}

long CurlEasy::sslVerifyResult() const {
  long value = 0;
  curl_easy_getinfo(handle_, CURLINFO_SSL_VERIFYRESULT, &value);
  return value;
}

CURLMcode CurlMulti::add(CURL* easy) {
  if (CURLMcode injected = injected_) return injected;
  return curl_multi_add_handle(handle_, easy);
}

CURLMcode CurlMulti::perform(int& running) {
  if (CURLMcode injected = injected_) return injected;
  return curl_multi_perform(handle_, &running);
}

CURLMcode CurlMulti::poll(int timeoutMs) {
  if (CURLMcode injected = injected_) return injected;
  return curl_multi_poll(handle_, nullptr, 0, timeoutMs, nullptr);
}

Error urlErrorFor(CURLMcode result) {
  // Unknown, so status 0 at the action: not "no connection" (-1009) or a time-out (-1001), which
  // the actions report apart, since a broken transfer loop is neither.
  return urlError(kURLErrorUnknown, std::string("the transfer loop failed: ") + curl_multi_strerror(result));
}

int64_t urlErrorCodeFor(CURLcode result, long osErrno, long verifyResult) {
  switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
      return kURLErrorTimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT:
      if (osErrno == ENETUNREACH || osErrno == ENETDOWN) return kURLErrorNotConnectedToInternet;
      return kURLErrorCannotConnectToHost;
    case CURLE_URL_MALFORMAT:
      return kURLErrorBadURL;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kURLErrorUnsupportedURL;
    case CURLE_PEER_FAILED_VERIFICATION:
      if (verifyResult == X509_V_ERR_CERT_HAS_EXPIRED) return kURLErrorServerCertificateHasBadDate;
      if (verifyResult == X509_V_ERR_CERT_NOT_YET_VALID) return kURLErrorServerCertificateNotYetValid;
      return kURLErrorServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return kURLErrorSecureConnectionFailed;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return kURLErrorNetworkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
      return kURLErrorBadServerResponse;
    case CURLE_BAD_CONTENT_ENCODING:
      return kURLErrorCannotDecodeContentData;
    case CURLE_ABORTED_BY_CALLBACK:
      return kURLErrorCancelled;
    default:
      return kURLErrorUnknown;
  }
}

}  // namespace platform::http
