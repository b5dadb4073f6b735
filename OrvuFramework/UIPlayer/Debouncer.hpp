#pragma once

#include <functional>
#include <memory>

namespace platform {
class Timer;
}

namespace orvu {

// Runs only the last of a burst of closures, `timeInterval` seconds after
// the last one came: each debounce() drops the pending closure and starts
// the wait again. Held by a shared_ptr; releasing it drops the pending
// closure.
// Threading: main queue only; the timer runs on the main queue.
class Debouncer : public std::enable_shared_from_this<Debouncer> {
 public:
  explicit Debouncer(double timeInterval) : timeInterval(timeInterval) {}
  Debouncer(const Debouncer&) = delete;
  Debouncer& operator=(const Debouncer&) = delete;

  const double timeInterval;

  void debounce(std::function<void()> action);

  // The pending timer and closure, if any.
  const std::shared_ptr<platform::Timer>& timer() const { return timer_; }
  const std::function<void()>& handler() const { return handler_; }

 private:
  std::shared_ptr<platform::Timer> timer_;
  std::function<void()> handler_;
};

}  // namespace orvu
