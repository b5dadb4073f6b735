#pragma once

#include <compare>
#include <cstdint>

namespace platform {

// A rational media time: value / timescale seconds, or one of the special
// times (invalid, indefinite, positive or negative infinity). A value type;
// safe to copy between threads.
struct CMTime {
  enum Flags : std::uint32_t {
    valid = 1u << 0,
    hasBeenRounded = 1u << 1,
    positiveInfinityFlag = 1u << 2,
    negativeInfinityFlag = 1u << 3,
    indefiniteFlag = 1u << 4,
  };

  std::int64_t value = 0;
  std::int32_t timescale = 0;
  std::uint32_t flags = 0;
  std::int64_t epoch = 0;

  // An invalid time.
  constexpr CMTime() = default;
  // A valid time; a timescale that is not positive gives an invalid time.
  constexpr CMTime(std::int64_t value, std::int32_t timescale)
      : value(value), timescale(timescale), flags(timescale > 0 ? std::uint32_t{valid} : 0u) {}

  static constexpr CMTime zero() { return CMTime(0, 1); }
  static constexpr CMTime invalid() { return CMTime(); }
  static constexpr CMTime indefinite() { return special(valid | indefiniteFlag); }
  static constexpr CMTime positiveInfinity() { return special(valid | positiveInfinityFlag); }
  static constexpr CMTime negativeInfinity() { return special(valid | negativeInfinityFlag); }

  constexpr bool isValid() const { return (flags & valid) != 0; }
  constexpr bool isIndefinite() const { return isValid() && (flags & indefiniteFlag) != 0; }
  constexpr bool isPositiveInfinity() const {
    return isValid() && (flags & positiveInfinityFlag) != 0;
  }
  constexpr bool isNegativeInfinity() const {
    return isValid() && (flags & negativeInfinityFlag) != 0;
  }
  // Valid and none of the special times.
  constexpr bool isNumeric() const {
    return isValid() &&
           (flags & (indefiniteFlag | positiveInfinityFlag | negativeInfinityFlag)) == 0;
  }

  // NaN for invalid and indefinite times, +/- infinity for the infinities.
  double seconds() const;

  // The same time in another timescale, rounded to the nearest value.
  CMTime convertScale(std::int32_t newTimescale) const;

 private:
  static constexpr CMTime special(std::uint32_t f) {
    CMTime t;
    t.flags = f;
    return t;
  }
};

// Seconds rounded to the nearest value of `preferredTimescale`. NaN gives an
// invalid time, infinities the infinite times.
CMTime CMTimeMakeWithSeconds(double seconds, std::int32_t preferredTimescale);
inline CMTime CMTimeMake(std::int64_t value, std::int32_t timescale) {
  return CMTime(value, timescale);
}
inline double CMTimeGetSeconds(const CMTime& time) {
  return time.seconds();
}

// Exact where the timescales allow (their least common multiple), else the
// larger timescale with rounding. Invalid operands give invalid; an infinity
// or an indefinite time wins over a numeric one; +inf - +inf is invalid.
CMTime operator+(const CMTime& a, const CMTime& b);
CMTime operator-(const CMTime& a, const CMTime& b);
CMTime operator*(const CMTime& a, double factor);

// Total order of the platform: -inf < numeric times < indefinite < +inf < invalid.
// Numeric times compare exactly, whatever their timescales.
std::strong_ordering operator<=>(const CMTime& a, const CMTime& b);
inline bool operator==(const CMTime& a, const CMTime& b) {
  return (a <=> b) == 0;
}

CMTime min(const CMTime& a, const CMTime& b);
CMTime max(const CMTime& a, const CMTime& b);

}  // namespace platform
