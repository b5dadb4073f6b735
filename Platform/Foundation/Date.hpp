#pragma once

#include "Platform/Dispatch/Clock.hpp"

namespace platform {

// A point in wall-clock time. now() reads the process-wide clock, so tests
// that move the manual clock move dates too.
struct Date {
  double timeIntervalSince1970 = 0;

  static Date now() { return {Clock::wallNow()}; }
  double timeIntervalSince(const Date& other) const {
    return timeIntervalSince1970 - other.timeIntervalSince1970;
  }
  friend auto operator<=>(const Date&, const Date&) = default;
};

}  // namespace platform
