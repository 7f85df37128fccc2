/*
 * Binds a non-blocking listening TCP socket to the first resolved address that accepts bind and
 * listen, then runs a detached accept thread that polls that socket together with an eventfd used
 * as a wake signal. The listener and the thread share one Shared record (descriptors, handler,
 * queue, started and cancelled flags under a mutex). The thread holds its own reference, so the
 * descriptors close only once both the listener and the loop are gone. cancel, also run by the
 * destructor, sets the flag, drops the handler and writes the eventfd, so the loop wakes, sees the
 * flag and returns.
 */
#include "qor/platform/socket/NWListener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "qor/platform/internal/Threads.h"
#include "qor/platform/socket/NetworkErrors.h"

namespace platform::inline qor_v2 {

struct NWListener::Shared {
  int fd = -1;
  // The eventfd counter is never drained, so once written, every later poll returns at once.
  int wakeFd = -1;
  std::mutex mutex;
  NewConnectionHandler handler;
  std::shared_ptr<Queue> queue;
  // Lets start launch at most one accept thread.
  bool started = false;
  bool cancelled = false;

  // Ends the accept loop's poll.
  void wake() const {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
  }
  // Runs when the last of the listener and the accept thread releases the record.
  ~Shared() {
    if (fd >= 0) ::close(fd);
    if (wakeFd >= 0) ::close(wakeFd);
  }
};

namespace {

Error listenError(int code) { return Error::make(kNWErrorDomainPOSIX, code, {{kLocalizedDescriptionKey, std::strerror(code)}}); }

// Families other than IPv4 and IPv6 yield an empty host and port 0.
NWEndpoint endpointOf(const sockaddr_storage& address) {
  char host[INET6_ADDRSTRLEN] = {};
  uint16_t port = 0;
  if (address.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
    port = ntohs(a->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    port = ntohs(a->sin6_port);
  }
  return {host, port};
}

}  // namespace

std::shared_ptr<NWListener> NWListener::create(const std::string& host, uint16_t port, std::optional<Error>* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  // An empty host becomes nullptr, which with AI_PASSIVE binds the wildcard address.
  if (const int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &list); rc != 0) {
    if (error) *error = Error::make(kNWErrorDomainDNS, rc, {{kLocalizedDescriptionKey, ::gai_strerror(rc)}});
    return nullptr;
  }
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> guard(list, ::freeaddrinfo);
  auto shared = std::make_shared<Shared>();
  // Reported only when no entry got as far as a socket call.
  int lastError = EADDRNOTAVAIL;
  // The first entry that both binds and listens wins; each failure closes its socket and records
  // errno.
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    const int fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Backlog of 128 pending connections.
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, 128) == 0) {
      shared->fd = fd;
      break;
    }
    lastError = errno;
    ::close(fd);
  }
  if (shared->fd < 0) {
    if (error) *error = listenError(lastError);
    return nullptr;
  }
  shared->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Reads the bound address back, so port 0 reports the port the kernel picked.
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(shared->fd, reinterpret_cast<sockaddr*>(&bound), &length);
  return std::shared_ptr<NWListener>(new NWListener(shared, endpointOf(bound).port));
}

NWListener::~NWListener() { cancel(); }

void NWListener::setNewConnectionHandler(NewConnectionHandler handler) {
  std::lock_guard lock(shared_->mutex);
  shared_->handler = std::move(handler);
}

void NWListener::start(std::shared_ptr<Queue> queue) {
  {
    std::lock_guard lock(shared_->mutex);
    // A second start, a start after cancel or a null queue is ignored without a thread.
    if (shared_->started || shared_->cancelled || !queue) return;
    shared_->started = true;
    shared_->queue = std::move(queue);
  }
  // The lambda copies shared_, keeping Shared alive for the loop even after the listener is
  // dropped.
  detail::startThread([shared = shared_] { acceptLoop(shared); }).detach();
}

void NWListener::cancel() {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->cancelled) return;
    shared_->cancelled = true;
    shared_->handler = nullptr;
  }
  shared_->wake();
}

void NWListener::acceptLoop(std::shared_ptr<Shared> shared) {
  // Also wakes the poll when the process exits, so the loop can notice it.
  const detail::ExitWake exitWake([&shared = *shared] { shared.wake(); });
  for (;;) {
    if (detail::processExiting()) return;
    pollfd fds[2] = {{shared->fd, POLLIN, 0}, {shared->wakeFd, POLLIN, 0}};
    // EINTR falls through with zeroed revents and so just loops again.
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    NewConnectionHandler handler;
    std::shared_ptr<Queue> queue;
    {
      std::lock_guard lock(shared->mutex);
      // Checked after every wake-up, so a cancel ends the loop on the next return from poll.
      if (shared->cancelled) return;
      handler = shared->handler;
      queue = shared->queue;
    }
    // A return caused only by the eventfd accepts nothing.
    if (!(fds[0].revents & POLLIN)) continue;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(shared->fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    // A failed accept is skipped and the loop polls again.
    if (fd < 0) continue;
    auto connection = NWConnection::createWithAcceptedSocket(fd, endpointOf(peer));
    if (!handler) continue;  // nobody takes it: it closes with its last reference
    // The handler runs on the start queue, not on the accept thread.
    queue->post([handler, connection] { handler(connection); });
  }
}

}  // namespace platform
