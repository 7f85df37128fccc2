/*
 * Drives one pair of platform socket streams per connection and uses a generation counter to
 * silence older connections. `connect` swaps in the new streams and bumps `generation_` under the
 * mutex. After that, stream callbacks on `workQueue_` read bytes, ask the pinner once the input
 * opens, and report to the delegate. Every deferred step carries the generation it started with
 * and checks it against `generation_`. `openGeneration_` and `failedGeneration_`, touched only on
 * `workQueue_`, keep `Connected` and `Failed` to at most one each per generation and let the
 * timeout ignore a connection that has already settled. `fail` and `disconnect` take the streams
 * out under the lock and close them outside it.
 */
#include "qor/common/websocket/transport/FoundationTransport.h"

#include <cmath>

#include "qor/common/websocket/http/URLParts.h"
#include "qor/common/websocket/security/CertificatePinning.h"
#include "qor/common/websocket/transport/FoundationTransportError.h"
#include "qor/platform/socket/NetworkErrors.h"

namespace qor::inline v2 {

using platform::InputStream;
using platform::OutputStream;
using platform::StreamEvent;

namespace {

// Each `hasBytesAvailable` triggers one read of at most this many bytes, so a single `Receive`
// never carries more than 4096.
constexpr size_t kReadSize = 4096;

ErrorPtr transportError(FoundationTransportError::Kind kind) { return makeError<FoundationTransportError>(kind); }

// The delegate and the queue are cleared before `close`, so closing sends no further events into
// the transport; a null stream is skipped.
void detachAndClose(const std::shared_ptr<platform::Stream>& stream) {
  if (!stream) return;
  stream->setDelegate({});
  stream->setDispatchQueue(nullptr);
  stream->close();
}

}  // namespace

FoundationTransport::FoundationTransport(StreamConfiguration streamConfiguration)
    : workQueue_(platform::SerialQueue::create("com.qor.websocket.stream-transport")),
      onConnect_(std::move(streamConfiguration)) {}

std::shared_ptr<FoundationTransport> FoundationTransport::create(StreamConfiguration streamConfiguration) {
  return std::shared_ptr<FoundationTransport>(new FoundationTransport(std::move(streamConfiguration)));
}

FoundationTransport::~FoundationTransport() {
  detachAndClose(inputStream_);
  detachAndClose(outputStream_);
}

void FoundationTransport::registerDelegate(std::weak_ptr<TransportEventClient> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

bool FoundationTransport::usingTLS() const {
  std::lock_guard lock(mutex_);
  return isTLS_;
}

void FoundationTransport::connect(const platform::URL& url, double timeout,
                                  std::shared_ptr<CertificatePinning> certificatePinning) {
  const auto parts = getParts(url);
  // The port is range-checked before the cast below. A URL that fails the check is reported as
  // `invalidRequest` at once, on the caller's thread, and no stream is made.
  if (!parts || parts->port < 0 || parts->port > UINT32_MAX) {
    report(ConnectionState::Failed{transportError(FoundationTransportError::Kind::invalidRequest)});
    return;
  }
  auto pair = platform::createStreamPairWithSocketToHost(parts->host, static_cast<uint32_t>(parts->port));
  std::shared_ptr<InputStream> oldInput;
  std::shared_ptr<OutputStream> oldOutput;
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    oldInput = std::exchange(inputStream_, pair.input);
    oldOutput = std::exchange(outputStream_, pair.output);
    certPinner_ = std::move(certificatePinning);
    isTLS_ = parts->isTLS;
    hasConnection_ = true;
    // Streams, pinner, TLS flag and generation change under one lock, so a stream event sees
    // either the old pair or the new one. The generation taken here tags the timeout.
    generation = ++generation_;
  }
  // One connection at a time: the previous one ends here and reports nothing more.
  detachAndClose(oldInput);
  detachAndClose(oldOutput);

  std::weak_ptr<FoundationTransport> weak = weak_from_this();
  // Each stream holds the transport only weakly. The TLS level is set before the streams open,
  // because the handshake starts when they open.
  for (const std::shared_ptr<platform::Stream>& s : {std::shared_ptr<platform::Stream>(pair.input),
                                                     std::shared_ptr<platform::Stream>(pair.output)}) {
    s->setDelegate(weak);
    if (parts->isTLS) s->setSecurityLevel(platform::StreamSocketSecurityLevel::negotiatedSSL);
  }
  // The configuration block runs after the delegate and TLS level are set and before the queue is
  // set and the streams open, so it can still change either stream before its first event.
  if (onConnect_) onConnect_(pair.input, pair.output);
  // The queue is set before `open`, so even the first `openCompleted` arrives on `workQueue_`.
  pair.input->setDispatchQueue(workQueue_);
  pair.output->setDispatchQueue(workQueue_);
  pair.input->open();
  pair.output->open();
  // A negative, NaN or infinite timeout sets no timer, and the delay is capped at 1e9 seconds. For
  // example, `timeout` 5 with generation 3 runs `connectTimedOut(3)` after 5 s, which does nothing
  // if generation 3 has already opened or failed.
  if (std::isfinite(timeout) && timeout >= 0) {
    workQueue_->postAfterFor(platform::seconds(std::min(timeout, 1e9)), weak,
                             [generation](const std::shared_ptr<FoundationTransport>& self) {
                               self->connectTimedOut(generation);
                             });
  }
}

void FoundationTransport::connectTimedOut(uint64_t generation) {
  QOR_DCHECK_ON_QUEUE(workQueue_);
  // Void once connected or failed; fail() voids it once disconnected or replaced.
  if (openGeneration_ == generation || failedGeneration_ == generation) return;
  // A timeout closes both streams, unlike the peer's end of stream.
  fail(generation, transportError(FoundationTransportError::Kind::timeout), true);
}

void FoundationTransport::stream(const std::shared_ptr<platform::Stream>& stream, StreamEvent event) {
  QOR_DCHECK_ON_QUEUE(workQueue_);
  bool fromInput, fromOutput;
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    // Events from a stream that was replaced or taken out by `fail` or `disconnect` match neither
    // field and are dropped below.
    fromInput = stream && stream == inputStream_;
    fromOutput = stream && stream == outputStream_;
    generation = generation_;
  }
  if (!fromInput && !fromOutput) return;
  switch (event) {
    case StreamEvent::openCompleted:
      // Only the input's `openCompleted` starts the trust decision, so it runs once per connection
      // rather than once per stream.
      if (fromInput) decideTrust(generation);
      break;
    case StreamEvent::hasBytesAvailable:
      if (fromInput) readOnce();
      break;
    case StreamEvent::errorOccurred: {
      auto error = stream->streamError();
      // An error on either stream fails the connection; if the stream has no error object,
      // `Failed` carries a null error.
      fail(generation, error ? makeError<PlatformError>(std::move(*error)) : nullptr, true);
      break;
    }
    case StreamEvent::endEncountered:
      // The write side stays, so an answer to the peer's close can still go out.
      if (fromInput) {
        // `closeStreams` is false here, so the streams stay in place.
        fail(generation, makeError<PlatformError>(platform::peerClosedError(platform::kStreamErrorDomainPOSIX)), false);
      }
      break;
    case StreamEvent::hasSpaceAvailable:
    case StreamEvent::none:
      break;
  }
}

// Takes the pinner and the output stream's trust and peer name under the lock, then decides
// outside it.
void FoundationTransport::decideTrust(uint64_t generation) {
  std::shared_ptr<CertificatePinning> pinner;
  std::shared_ptr<platform::SecTrust> trust;
  std::optional<std::string> domain;
  {
    std::lock_guard lock(mutex_);
    pinner = certPinner_;
    if (outputStream_) {
      trust = outputStream_->peerTrust();
      domain = outputStream_->peerName();
    }
  }
  if (!pinner || !trust) {
    markConnected(generation);  // the streams' own TLS validation was all there was to do
    return;
  }
  std::weak_ptr<FoundationTransport> weak = weak_from_this();
  auto queue = workQueue_;
  // The callback carries the generation, so an answer that arrives after a reconnect is dropped by
  // the generation checks in `markConnected` and `fail`.
  pinner->evaluateTrust(trust, domain, [weak, queue, generation](PinningState state) {
    // A pinner may answer from another thread; the decision belongs on the work queue.
    if (queue->isCurrent()) {
      if (auto self = weak.lock()) self->trustDecided(generation, state);
      return;
    }
    queue->postFor(weak, [generation, state](const std::shared_ptr<FoundationTransport>& self) {
      self->trustDecided(generation, state);
    });
  });
}

void FoundationTransport::trustDecided(uint64_t generation, const PinningState& state) {
  QOR_DCHECK_ON_QUEUE(workQueue_);
  if (state.isSuccess()) {
    markConnected(generation);
    return;
  }
  // A refusal closes the streams. `Failed` carries the pinner's error, or null if it gave none.
  fail(generation, state.error ? makeError<PlatformError>(*state.error) : nullptr, true);
}

// Checks twice before reporting: first the queue-confined failure mark, then `generation_` under
// the lock. For example, if pinning for generation 2 answers after a `connect` raised
// `generation_` to 3, 2 ≠ 3 and nothing is reported.
void FoundationTransport::markConnected(uint64_t generation) {
  QOR_DCHECK_ON_QUEUE(workQueue_);
  if (failedGeneration_ == generation) return;
  {
    std::lock_guard lock(mutex_);
    if (generation != generation_) return;
  }
  openGeneration_ = generation;
  report(ConnectionState::Connected{});
}

void FoundationTransport::readOnce() {
  std::shared_ptr<InputStream> input;
  {
    std::lock_guard lock(mutex_);
    input = inputStream_;
  }
  if (!input) return;
  platform::Bytes buffer(kReadSize);
  const ptrdiff_t n = input->read(buffer.data(), buffer.size());
  // A read of 0 or a negative count reports nothing. Otherwise the buffer shrinks to `n`, so
  // `Receive` carries only the bytes actually read.
  if (n <= 0) return;
  buffer.resize(static_cast<size_t>(n));
  report(ConnectionState::Receive{std::move(buffer)});
}

void FoundationTransport::fail(uint64_t generation, ErrorPtr error, bool closeStreams) {
  QOR_DCHECK_ON_QUEUE(workQueue_);
  // The queue-confined mark is checked first, so a second failure of one generation returns before
  // taking the lock.
  if (failedGeneration_ == generation) return;
  std::shared_ptr<InputStream> input;
  std::shared_ptr<OutputStream> output;
  {
    std::lock_guard lock(mutex_);
    // The check and the taking of the streams go together: a connect may come from any thread.
    if (generation != generation_) return;
    failedGeneration_ = generation;
    if (closeStreams) {
      input = std::exchange(inputStream_, nullptr);
      output = std::exchange(outputStream_, nullptr);
    }
  }
  detachAndClose(input);
  detachAndClose(output);
  report(ConnectionState::Failed{std::move(error)});
}

// Writes synchronously on the caller's thread, calling `write` again from the offset after each
// partial write. For example, with 10000 bytes, if the first call takes 4096 the next starts at
// 4096 with 5904 left. The completion runs on this thread; empty data completes with no error and
// no write call.
void FoundationTransport::write(platform::Bytes data, WriteCompletion completion) {
  std::shared_ptr<OutputStream> output;
  {
    std::lock_guard lock(mutex_);
    output = outputStream_;
  }
  const auto finish = [&completion](ErrorPtr error) {
    if (completion) completion(std::move(error));
  };
  if (!output) {
    finish(transportError(FoundationTransportError::Kind::invalidOutputStream));
    return;
  }
  size_t written = 0;
  while (written < data.size()) {
    const ptrdiff_t n = output->write(data.data() + written, data.size() - written);
    // A stream that takes nothing would keep this loop going for ever.
    if (n <= 0) {
      finish(transportError(FoundationTransportError::Kind::invalidOutputStream));
      return;
    }
    written += static_cast<size_t>(n);
  }
  finish(nullptr);
}

// Bumping `generation_` voids any pending timeout, trust answer or failure of the current
// connection.
void FoundationTransport::disconnect() {
  std::shared_ptr<InputStream> input;
  std::shared_ptr<OutputStream> output;
  bool hadConnection;
  {
    std::lock_guard lock(mutex_);
    input = std::exchange(inputStream_, nullptr);
    output = std::exchange(outputStream_, nullptr);
    ++generation_;
    hadConnection = std::exchange(hasConnection_, false);
  }
  detachAndClose(input);
  detachAndClose(output);
  // A reconnect waits for this event, as it does with the other transport.
  if (hadConnection) {
    workQueue_->postFor(weak_from_this(), [](const std::shared_ptr<FoundationTransport>& self) {
      self->report(ConnectionState::Cancelled{});
    });
  }
}

// The delegate is locked under the mutex but called outside it, so the delegate may call back into
// the transport without deadlocking on the non-recursive mutex.
void FoundationTransport::report(const ConnectionState& state) {
  std::shared_ptr<TransportEventClient> delegate;
  {
    std::lock_guard lock(mutex_);
    delegate = delegate_.lock();
  }
  if (delegate) delegate->connectionChanged(state);
}

}  // namespace qor
