/*
 * Implements the fake transport by recording connect, write and disconnect calls under one mutex
 * and running write completions and delivered events on its own serial queue. Each method holds
 * mutex_ only to read or change recorded state and posts callbacks after releasing it, so the lock
 * is not held in this file while a completion or client callback runs. Delivered states are posted
 * with weak_from_this rather than a strong reference, and the delegate is resolved only when the
 * event runs, so a client gone by then gets nothing.
 */
#include "tests/support/FakeTransport.h"

#include "qor/platform/URL.h"

namespace qortest {

// The constructor is private and creation goes through shared_ptr, which weak_from_this in deliver
// requires.
std::shared_ptr<FakeTransport> FakeTransport::create() { return std::shared_ptr<FakeTransport>(new FakeTransport()); }

FakeTransport::FakeTransport() : queue_(platform::SerialQueue::create("com.qor.test.fake-transport")) {}

void FakeTransport::registerDelegate(std::weak_ptr<qor::TransportEventClient> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void FakeTransport::connect(const platform::URL& url, double timeout, std::shared_ptr<qor::CertificatePinning> pinner) {
  std::lock_guard lock(mutex_);
  // Only wss and https count as TLS, and the most recent connect decides what usingTLS reports.
  isTLS_ = url.scheme() == "wss" || url.scheme() == "https";
  connects_.push_back({url.absoluteString(), timeout, std::move(pinner)});
}

void FakeTransport::disconnect() {
  // The flag is read under the lock and the event delivered after it is released.
  bool report;
  {
    std::lock_guard lock(mutex_);
    ++disconnects_;
    report = reportsCancel_;
  }
  if (report) deliver(qor::ConnectionState::Cancelled{});
}

void FakeTransport::write(platform::Bytes data, WriteCompletion completion) {
  qor::ErrorPtr error;
  {
    std::lock_guard lock(mutex_);
    // Every write is recorded, held or not, so writes() lists attempts even when their completion
    // fails later.
    writes_.push_back(std::move(data));
    // Held completions wait in held_ for completeHeldWrites, which reads writeError_ only then, so
    // a later setWriteError applies to them.
    if (holdWrites_) {
      held_.push_back(std::move(completion));
      return;
    }
    error = writeError_;
  }
  // The completion runs on the queue, never inline, with the error read at call time.
  if (completion) queue_->post([completion = std::move(completion), error] { completion(error); });
}

bool FakeTransport::usingTLS() const {
  std::lock_guard lock(mutex_);
  return isTLS_;
}

void FakeTransport::deliver(qor::ConnectionState state) {
  queue_->postFor(weak_from_this(), [state = std::move(state)](const std::shared_ptr<FakeTransport>& self) {
    std::shared_ptr<qor::TransportEventClient> client;
    {
      std::lock_guard lock(self->mutex_);
      // delegate_ is read under the mutex and locked on the queue, so a client released before the
      // event runs is skipped.
      client = self->delegate_.lock();
    }
    if (client) client->connectionChanged(state);
  });
}

void FakeTransport::waitIdle() { queue_->sync([] {}); }

void FakeTransport::setWriteError(qor::ErrorPtr error) {
  std::lock_guard lock(mutex_);
  writeError_ = std::move(error);
}

void FakeTransport::setHoldWrites(bool hold) {
  std::lock_guard lock(mutex_);
  holdWrites_ = hold;
}

void FakeTransport::completeHeldWrites() {
  std::vector<WriteCompletion> held;
  qor::ErrorPtr error;
  {
    std::lock_guard lock(mutex_);
    // Swapping empties held_ under the lock, so writes held while these completions run wait for
    // the next call.
    held.swap(held_);
    error = writeError_;
  }
  for (auto& completion : held) {
    // Every held completion gets the same writeError_ read above.
    if (completion) queue_->post([completion = std::move(completion), error] { completion(error); });
  }
}

void FakeTransport::setReportsCancelOnDisconnect(bool reports) {
  std::lock_guard lock(mutex_);
  reportsCancel_ = reports;
}

std::vector<FakeTransport::ConnectCall> FakeTransport::connectCalls() const {
  std::lock_guard lock(mutex_);
  return connects_;
}

std::vector<platform::Bytes> FakeTransport::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

int FakeTransport::disconnectCount() const {
  std::lock_guard lock(mutex_);
  return disconnects_;
}

}  // namespace qortest
