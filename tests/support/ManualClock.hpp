#pragma once

#include "Platform/Dispatch/Clock.hpp"

namespace testsupport {

// Puts the process-wide clock in manual mode for a test (the relaunch after
// each test drops its pending work and makes it real again, see TestMain).
struct ManualClock {
  explicit ManualClock(double wallStart = 1'800'000'000) { platform::Clock::useManual(wallStart); }
  void advance(double seconds) const { platform::Clock::advance(seconds); }
  double now() const { return platform::Clock::now(); }
};

}  // namespace testsupport
