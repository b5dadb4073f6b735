/*
 * Keeps a count under a mutex: signal() raises it and wakes one thread, and a wait takes one unit
 * once the count is above zero, or gives up at its time-out and takes nothing.
 */
#include "Platform/Dispatch/DispatchSemaphore.hpp"

#include <chrono>

namespace platform {

bool DispatchSemaphore::signal() {
  std::lock_guard lock(mutex_);
  ++value_;
  bool woke = waiters_ > 0;
  cv_.notify_one();
  return woke;
}

void DispatchSemaphore::wait() {
  std::unique_lock lock(mutex_);
  ++waiters_;
  cv_.wait(lock, [this] { return value_ > 0; });
  --waiters_;
  --value_;
}

DispatchTimeoutResult DispatchSemaphore::wait(double timeoutSeconds) {
  // Longer waits skip the conversion below: 1e8 seconds is 1e17 nanoseconds and fits in 64 bits,
  // but 1e18 seconds would overflow.
  if (timeoutSeconds > 1e8) {  // distant future
    wait();
    return DispatchTimeoutResult::success;
  }
  std::unique_lock lock(mutex_);
  ++waiters_;
  auto timeout = std::chrono::duration<double>(timeoutSeconds < 0 ? 0 : timeoutSeconds);
  bool got = cv_.wait_for(lock, std::chrono::duration_cast<std::chrono::nanoseconds>(timeout),
                          [this] { return value_ > 0; });
  --waiters_;
  if (!got) return DispatchTimeoutResult::timedOut;
  --value_;
  return DispatchTimeoutResult::success;
}

}  // namespace platform
