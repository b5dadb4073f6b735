/*
 * Holds operations back in waiting_ and passes them to the underlying dispatch queue only while
 * running_ is below the limit. Each operation calls finishOne() when it ends, which frees its slot
 * and starts the next, so the queue needs no thread of its own. One mutex guards the counts, the
 * limit and the waiting list.
 */
#include "Platform/Dispatch/OperationQueue.hpp"

#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {
namespace {
thread_local std::weak_ptr<OperationQueue> tlsCurrentOperationQueue;
}

std::shared_ptr<OperationQueue> OperationQueue::main() {
  // A relaunch drops main-queue items, and with them their finishOne() calls. An instance carried
  // over could keep running_ at its limit of 1 and start nothing more.
  static auto* queue = new PerLaunch<std::shared_ptr<OperationQueue>>([] {
    return std::make_shared<OperationQueue>("NSOperationQueue Main Queue", DispatchQueue::main(),
                                            1);
  });
  return queue->get();
}

std::shared_ptr<OperationQueue> OperationQueue::make(std::string name) {
  return std::make_shared<OperationQueue>(std::move(name));
}

std::shared_ptr<OperationQueue> OperationQueue::current() {
  return tlsCurrentOperationQueue.lock();
}

OperationQueue::OperationQueue(std::string name, std::shared_ptr<DispatchQueue> underlying,
                               int maxConcurrent)
    : name_(std::move(name)), underlying_(std::move(underlying)), maxConcurrent_(maxConcurrent) {
  if (!underlying_) {
    underlying_ =
        DispatchQueue::make("NSOperationQueue " + name_, DispatchQueue::Attributes::concurrent);
  }
}

int OperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard lock(mutex_);
  return maxConcurrent_;
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
  std::unique_lock lock(mutex_);
  maxConcurrent_ = count;
  startWaitingLocked(lock);
}

std::shared_ptr<DispatchQueue> OperationQueue::underlyingQueue() const {
  std::lock_guard lock(mutex_);
  return underlying_;
}

void OperationQueue::setUnderlyingQueue(std::shared_ptr<DispatchQueue> queue) {
  std::lock_guard lock(mutex_);
  // Affects operations started from now on; null leaves the present queue in place.
  if (queue) underlying_ = std::move(queue);
}

void OperationQueue::addOperation(std::function<void()> block) {
  std::unique_lock lock(mutex_);
  // Bound here because an operation may be started later from finishOne(), where async() would
  // bind the launch of the operation that just ended.
  waiting_.push_back(Launch::bind(std::move(block)));
  startWaitingLocked(lock);
}

void OperationQueue::startWaitingLocked(std::unique_lock<std::mutex>&) {
  // Zero or a negative limit means no limit. Holding the mutex across async() is fine since it
  // only queues the block. `self` keeps this object alive until finishOne() returns, and
  // shared_from_this() requires a shared_ptr owner.
  while (!waiting_.empty() && (maxConcurrent_ <= 0 || running_ < maxConcurrent_)) {
    auto block = std::move(waiting_.front());
    waiting_.pop_front();
    ++running_;
    underlying_->async([self = shared_from_this(), block = std::move(block)] {
      auto saved = tlsCurrentOperationQueue;
      tlsCurrentOperationQueue = self;
      block();
      tlsCurrentOperationQueue = saved;
      self->finishOne();
    });
  }
}

void OperationQueue::finishOne() {
  std::unique_lock lock(mutex_);
  --running_;
  startWaitingLocked(lock);
  if (running_ == 0 && waiting_.empty()) idle_.notify_all();
}

void OperationQueue::cancelAllOperations() {
  std::lock_guard lock(mutex_);
  waiting_.clear();
  if (running_ == 0) idle_.notify_all();
}

std::size_t OperationQueue::operationCount() const {
  std::lock_guard lock(mutex_);
  return waiting_.size() + static_cast<std::size_t>(running_);
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0 && waiting_.empty(); });
}

}  // namespace platform
