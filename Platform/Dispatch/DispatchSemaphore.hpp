#pragma once

#include <condition_variable>
#include <mutex>

#include "Platform/Dispatch/DispatchTime.hpp"

namespace platform {

// A counting semaphore. Time-outs are real time: a wait inside a callback
// must end even when a test holds the manual clock still.
class DispatchSemaphore {
 public:
  explicit DispatchSemaphore(long value = 0) : value_(value) {}

  // Returns true when it woke a waiter.
  bool signal();
  void wait();
  DispatchTimeoutResult wait(double timeoutSeconds);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  long value_;
  long waiters_ = 0;
};

}  // namespace platform
