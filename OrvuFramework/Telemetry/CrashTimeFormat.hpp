#pragma once

#include <string>

namespace orvu {

// The three texts of a crash instant, each from seconds since 1970 (one
// reading of platform::Clock::wallNow()).
struct CrashTimeFormat {
  // UTC with milliseconds: "2025-03-04T05:06:07.089Z".
  static std::string iso8601(double seconds);
  // The shortest text that reads back to the same double, without exponent
  // and always with a point: "1.5", "2.0".
  static std::string epochSeconds(double seconds);
  // Local time with milliseconds and the offset ("+05:30"), or "Z" at UTC.
  static std::string localTime(double seconds);
};

}  // namespace orvu
