#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/Dispatch/DispatchQueue.hpp"

namespace platform {

// Runs blocks as operations, at most maxConcurrentOperationCount at a time, on
// its underlying dispatch queue (a concurrent one of its own by default).
// main() runs its operations one at a time on the main queue.
class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
 public:
  static constexpr int kDefaultMaxConcurrentOperationCount = -1;

  static std::shared_ptr<OperationQueue> main();
  static std::shared_ptr<OperationQueue> make(std::string name = {});
  // The operation queue whose operation the calling thread is running.
  static std::shared_ptr<OperationQueue> current();

  explicit OperationQueue(std::string name, std::shared_ptr<DispatchQueue> underlying = nullptr,
                          int maxConcurrent = kDefaultMaxConcurrentOperationCount);

  const std::string& name() const { return name_; }
  int maxConcurrentOperationCount() const;
  void setMaxConcurrentOperationCount(int count);
  std::shared_ptr<DispatchQueue> underlyingQueue() const;
  void setUnderlyingQueue(std::shared_ptr<DispatchQueue> queue);

  void addOperation(std::function<void()> block);
  // Drops the operations that have not started.
  void cancelAllOperations();
  std::size_t operationCount() const;
  // Not from the main thread when the operations run on the main queue.
  void waitUntilAllOperationsAreFinished();

 private:
  void startWaitingLocked(std::unique_lock<std::mutex>& lock);
  void finishOne();

  std::string name_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::shared_ptr<DispatchQueue> underlying_;
  int maxConcurrent_;
  int running_ = 0;
  std::deque<std::function<void()>> waiting_;
};

}  // namespace platform
