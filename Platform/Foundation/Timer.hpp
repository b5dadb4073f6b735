#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "Platform/Dispatch/Clock.hpp"

namespace platform {

// A timer on the main run loop: its block runs on the main queue. Deadlines
// read the process-wide clock; a repeating timer keeps its original cadence.
class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Block = std::function<void(Timer&)>;

  static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Block block);

  Timer(double interval, bool repeats, Block block);
  ~Timer();

  void invalidate();
  bool isValid() const;
  double timeInterval() const { return interval_; }
  // Runs the block now; a non-repeating timer is then invalidated.
  void fire();

 private:
  void scheduleNext(double deadline);

  const double interval_;
  const bool repeats_;
  Block block_;
  mutable std::mutex mutex_;
  bool valid_ = true;
  Clock::Token token_ = 0;
  double deadline_ = 0;
};

}  // namespace platform
