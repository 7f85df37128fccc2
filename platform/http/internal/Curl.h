// The one wrapper of libcurl: RAII owners of easy and multi handles and of header lists, and the
// translation of libcurl's results into the platform's URL error codes. Nothing else in the tree
// includes curl.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "qor/platform/Error.h"

namespace platform::inline qor_v2::http {

// libcurl's global set-up is the host's: the SDK never calls curl_global_init. An application that
// has not called it gets it from libcurl's first easy handle (thread-safe where libcurl lists the
// "threadsafe" feature, since 7.84); the multi handle needs none of it.

// The session hands libcurl's TLS context to OpenSSL functions of the OpenSSL this library is linked
// with, so libcurl must run on OpenSSL of that major; any other TLS library would take those calls
// on an object of another layout. `curlTls` is libcurl's ssl_version text (null without TLS), where
// a build with several TLS libraries puts the ones not in use in parentheses. The reason, naming
// both libraries, when they do not fit.
std::optional<std::string> tlsLibraryMismatch(const char* curlTls, unsigned long linkedMajor,
                                              std::string_view linkedName);

// tlsLibraryMismatch of the libcurl and OpenSSL loaded, decided once; a mismatch is logged then.
const std::optional<std::string>& loadedTlsLibraryMismatch();

class CurlHeaderList {
 public:
  CurlHeaderList() = default;
  ~CurlHeaderList() { curl_slist_free_all(list_); }
  CurlHeaderList(const CurlHeaderList&) = delete;
  CurlHeaderList& operator=(const CurlHeaderList&) = delete;
  bool append(const std::string& line);
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

class CurlEasy {
 public:
  // Every handle leaves signals alone (libcurl would otherwise change SIGPIPE's disposition around
  // its calls, process-wide) and makes its sockets close-on-exec.
  CurlEasy();
  ~CurlEasy() {
    if (handle_) curl_easy_cleanup(handle_);
  }
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;

  explicit operator bool() const { return handle_ != nullptr; }
  CURL* get() const { return handle_; }

  // False when any option is refused; the first refusal is kept in `failure()`.
  template <class T>
  bool set(CURLoption option, T value) {
    CURLcode rc = curl_easy_setopt(handle_, option, value);
    if (rc != CURLE_OK && failure_ == CURLE_OK) failure_ = rc;
    return rc == CURLE_OK;
  }
  CURLcode failure() const { return failure_; }
  // Forgets an earlier refusal, for a handle that serves another transfer.
  void clearFailure() { failure_ = CURLE_OK; }
  long responseCode() const;
  std::string effectiveURL() const;
  long osErrno() const;
  long sslVerifyResult() const;

 private:
  CURL* handle_;
  CURLcode failure_ = CURLE_OK;
};

// The multi handle of a session's loop. The calls the loop makes answer libcurl's CURLMcode; tests
// can make them fail (`injectFailure`) to show that a failing multi interface ends the transfers
// in flight instead of turning the loop into a spin.
class CurlMulti {
 public:
  CurlMulti();
  ~CurlMulti() {
    if (handle_) curl_multi_cleanup(handle_);
  }
  CurlMulti(const CurlMulti&) = delete;
  CurlMulti& operator=(const CurlMulti&) = delete;
  explicit operator bool() const { return handle_ != nullptr; }
  CURLM* get() const { return handle_; }

  CURLMcode add(CURL* easy);
  CURLMcode remove(CURL* easy) { return curl_multi_remove_handle(handle_, easy); }
  CURLMcode perform(int& running);
  CURLMcode poll(int timeoutMs);
  // Ends a poll from another thread; thread-safe, unlike the other calls.
  void wakeup() {
    if (handle_) curl_multi_wakeup(handle_);
  }
  // The next finished transfer, or nullptr.
  CURLMsg* infoRead() {
    int left = 0;
    return curl_multi_info_read(handle_, &left);
  }

  // Tests: from now on add, perform and poll fail with `code` without calling libcurl (CURLM_OK
  // lets them call it again). Thread-safe.
  void injectFailure(CURLMcode code) { injected_ = code; }

 private:
  CURLM* handle_;
  std::atomic<CURLMcode> injected_{CURLM_OK};
};

// The error that a failed multi call gives the transfers in flight: a transport failure of the
// URL domain, with libcurl's text.
Error urlErrorFor(CURLMcode result);

// The URL error code of a failed transfer. `osErrno` and `verifyResult` refine connect and
// certificate failures (refused against unreachable network, expired against untrusted).
int64_t urlErrorCodeFor(CURLcode result, long osErrno, long verifyResult);

}  // namespace platform::http
