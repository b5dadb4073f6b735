/*
 * Runs a block on the main queue at a deadline, once or repeatedly. Each scheduled callback fires
 * the timer and, when it repeats, schedules the next one; invalidate ends the chain.
 */
#include "Platform/Foundation/Timer.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"

namespace platform {

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Block block) {
  auto timer = std::make_shared<Timer>(interval, repeats, std::move(block));
  // Only possible after construction: scheduleNext uses shared_from_this, which needs an owning
  // shared_ptr.
  timer->scheduleNext(Clock::now() + timer->interval_);
  return timer;
}

// A repeating interval below a tenth of a millisecond would spin.
Timer::Timer(double interval, bool repeats, Block block)
    : interval_(interval > 0.0001 ? interval : 0.0001),
      repeats_(repeats),
      block_(std::move(block)) {}

Timer::~Timer() {
  invalidate();
}

void Timer::scheduleNext(double deadline) {
  std::lock_guard lock(mutex_);
  if (!valid_) return;
  deadline_ = deadline;
  // The run loop holds a scheduled timer until it is invalidated.
  token_ = Clock::schedule(deadline, DispatchQueue::main(), [self = shared_from_this()] {
    {
      std::lock_guard lock(self->mutex_);
      if (!self->valid_) return;
      // This token is spent, so a later invalidate must not cancel it.
      self->token_ = 0;
    }
    self->fire();
    // Counts from the old deadline, so delays do not add up: with interval 5, a run due at 10 but
    // late at 12 is followed by 15.
    if (self->repeats_) self->scheduleNext(self->deadline_ + self->interval_);
  });
}

void Timer::fire() {
  {
    std::lock_guard lock(mutex_);
    if (!valid_) return;
  }
  // Runs without the lock, so the block may call invalidate, which takes the same mutex.
  if (block_) block_(*this);
  if (!repeats_) invalidate();
}

void Timer::invalidate() {
  std::lock_guard lock(mutex_);
  valid_ = false;
  if (token_ != 0) Clock::cancel(token_);
  token_ = 0;
}

bool Timer::isValid() const {
  std::lock_guard lock(mutex_);
  return valid_;
}

}  // namespace platform
