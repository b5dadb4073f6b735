/*
 * Alternates draining the main queue with short sleeps on the calling thread.
 */
#include "tests/support/MainQueuePump.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"

namespace testsupport {

bool pumpMainUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  auto main = platform::DispatchQueue::main();
  auto limit = std::chrono::steady_clock::now() + bound;
  for (;;) {
    main->drain();
    // Checked before the deadline, so even a zero bound gets one drain and one check.
    if (condition()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= limit) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - now);
    // The 5 ms cap rechecks conditions that change without queueing main-thread work.
    main->waitForWork(std::min(left, std::chrono::milliseconds(5)));
  }
}

void pumpMain() {
  platform::DispatchQueue::main()->drain();
}

}  // namespace testsupport
