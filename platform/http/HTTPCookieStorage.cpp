/*
 * Keeps the cookies in one vector guarded by a mutex, where a cookie's identity is its name,
 * domain and path. setCookie replaces, appends or deletes by that identity under the lock.
 * cookiesForURL copies the matching cookies out under the lock and orders them afterwards. The
 * shared store is allocated once and never freed, so it outlives static destruction.
 */
#include "qor/platform/http/HTTPCookieStorage.h"

#include <algorithm>

namespace platform::inline qor_v2 {

namespace {
// Value, flags and dates do not count: two cookies that differ only in value are the same cookie.
bool sameCookie(const HTTPCookie& a, const HTTPCookie& b) {
  return a.name == b.name && a.domain == b.domain && a.path == b.path;
}
}  // namespace

std::shared_ptr<HTTPCookieStorage> HTTPCookieStorage::sharedHTTPCookieStorage() {
  // Never destroyed: connection threads still read and store cookies while the process exits.
  static auto* shared = new std::shared_ptr<HTTPCookieStorage>(new HTTPCookieStorage());
  return *shared;
}

std::shared_ptr<HTTPCookieStorage> HTTPCookieStorage::create() {
  return std::shared_ptr<HTTPCookieStorage>(new HTTPCookieStorage());
}

void HTTPCookieStorage::setCookie(const HTTPCookie& cookie) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(cookies_.begin(), cookies_.end(), [&](const HTTPCookie& c) { return sameCookie(c, cookie); });
  // The expiry is judged at the moment of the call, so an Expires date in the past acts as a
  // deletion and nothing is stored.
  if (cookie.isExpired(Clock::wallNow())) {
    if (it != cookies_.end()) cookies_.erase(it);
    return;
  }
  if (it == cookies_.end()) {
    cookies_.push_back(cookie);
  } else {
    // The creation date is kept so that a replaced cookie keeps its place among cookies of equal
    // path length in cookiesForURL.
    const WallTime created = it->creationDate;
    *it = cookie;
    it->creationDate = created;
  }
}

void HTTPCookieStorage::setCookies(const std::vector<HTTPCookie>& cookies) {
  // Each cookie takes the lock on its own, so another thread may see part of the batch applied.
  for (const auto& c : cookies) setCookie(c);
}

std::vector<HTTPCookie> HTTPCookieStorage::cookiesForURL(const URL& url) const {
  // Read once, so every cookie is judged against the same instant.
  const WallTime now = Clock::wallNow();
  std::vector<HTTPCookie> out;
  {
    std::lock_guard lock(mutex_);
    for (const auto& c : cookies_) {
      if (!c.isExpired(now) && c.matches(url)) out.push_back(c);
    }
  }
  // Sorting runs on the copy, outside the lock. For example, path "/a/b" (4 characters) comes
  // before "/" (1); for equal lengths the earlier creation date goes first, and stable_sort keeps
  // store order for equal dates.
  std::stable_sort(out.begin(), out.end(), [](const HTTPCookie& a, const HTTPCookie& b) {
    if (a.path.size() != b.path.size()) return a.path.size() > b.path.size();
    return a.creationDate < b.creationDate;
  });
  return out;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies() const {
  std::lock_guard lock(mutex_);
  // A copy of everything stored, including cookies that have expired since they were set.
  return cookies_;
}

void HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie) {
  std::lock_guard lock(mutex_);
  // Only name, domain and path of the argument are used; nothing happens when none matches.
  std::erase_if(cookies_, [&](const HTTPCookie& c) { return sameCookie(c, cookie); });
}

void HTTPCookieStorage::removeAllCookies() {
  std::lock_guard lock(mutex_);
  cookies_.clear();
}

}  // namespace platform
