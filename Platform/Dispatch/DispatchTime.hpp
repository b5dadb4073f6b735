#pragma once

#include "Platform/Dispatch/Clock.hpp"

namespace platform {

// A point on the process-wide clock, in seconds.
struct DispatchTime {
  double seconds = 0;

  static DispatchTime now() { return {Clock::now()}; }
  static DispatchTime distantFuture() { return {1e18}; }
  friend DispatchTime operator+(DispatchTime t, double s) { return {t.seconds + s}; }
  friend auto operator<=>(const DispatchTime&, const DispatchTime&) = default;
};

enum class DispatchTimeoutResult { success, timedOut };

}  // namespace platform
