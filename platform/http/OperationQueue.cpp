/*
 * create() wraps the global background queue in a new object on every call; mainQueue() keeps one
 * wrapper that is never freed. Blocks are posted as they are.
 */
#include "qor/platform/http/OperationQueue.h"

namespace platform::inline qor_v2 {

std::shared_ptr<OperationQueue> OperationQueue::create() {
  return std::shared_ptr<OperationQueue>(new OperationQueue(BackgroundQueue::global()));
}

std::shared_ptr<OperationQueue> OperationQueue::mainQueue() {
  static auto* queue = new std::shared_ptr<OperationQueue>(new OperationQueue(MainQueue::shared()));
  return *queue;
}

void OperationQueue::addOperationWithBlock(Task block) { queue_->post(std::move(block)); }

}  // namespace platform
