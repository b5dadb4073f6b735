/*
 * Does exact arithmetic and ordering on rational times by widening products to 128 bits and
 * narrowing only at the end. Special times are sorted out first in each operation, because their
 * timescale is 0 and must not reach a division. Results pass through fromWide() or
 * CMTimeMakeWithSeconds(), which turn overflow into an infinity and mark a value that had to be
 * rounded.
 */
#include "Platform/CoreMedia/CMTime.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

namespace platform {
namespace {

using Wide = __int128;

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

// Rounds n / d to the nearest integer, halves away from zero (d > 0).
Wide divideRounded(Wide n, Wide d) {
  Wide q = n / d;
  Wide r = n % d;
  // The remainder takes the sign of n, so it is made positive for the comparison. For -7 / 2, q is
  // -3 and r becomes 1; 2 * 1 >= 2 moves q to -4.
  if (r < 0) r = -r;
  if (2 * r >= d) q += (n < 0) ? -1 : 1;
  return q;
}

// A time from a wide value; out of range saturates to an infinity.
CMTime fromWide(Wide value, std::int32_t timescale, bool rounded) {
  // Checked while still wide, since the narrowing cast below would lose the high bits.
  if (value > kInt64Max) return CMTime::positiveInfinity();
  if (value < kInt64Min) return CMTime::negativeInfinity();
  CMTime t(static_cast<std::int64_t>(value), timescale);
  if (rounded) t.flags |= CMTime::hasBeenRounded;
  return t;
}

// The rank of a time in the platform's order; numeric times share rank 1.
int rank(const CMTime& t) {
  if (!t.isValid()) return 4;
  if (t.isNegativeInfinity()) return 0;
  if (t.isNumeric()) return 1;
  if (t.isIndefinite()) return 2;
  return 3;  // positive infinity
}

// Adds b, or subtracts it when sign is -1. The order of the tests sets the precedence: invalid,
// then indefinite, then the infinities, then numbers.
CMTime addSigned(const CMTime& a, const CMTime& b, int sign) {
  if (!a.isValid() || !b.isValid()) return CMTime::invalid();
  if (a.isIndefinite() || b.isIndefinite()) return CMTime::indefinite();
  bool aPos = a.isPositiveInfinity(), aNeg = a.isNegativeInfinity();
  // Subtracting an infinity is adding the opposite one, so b's two flags swap when sign is -1.
  bool bPos = sign > 0 ? b.isPositiveInfinity() : b.isNegativeInfinity();
  bool bNeg = sign > 0 ? b.isNegativeInfinity() : b.isPositiveInfinity();
  if ((aPos && bNeg) || (aNeg && bPos)) return CMTime::invalid();
  if (aPos || bPos) return CMTime::positiveInfinity();
  if (aNeg || bNeg) return CMTime::negativeInfinity();

  // Two positive 32-bit timescales have a least common multiple that fits in 64 bits, but perhaps
  // not in a timescale. For 1/2 + 1/3 it is 6, giving 3 + 2 = 5/6 exactly.
  std::int64_t common = std::lcm<std::int64_t>(a.timescale, b.timescale);
  bool rounded = false;
  Wide av, bv;
  std::int32_t scale;
  if (common <= std::numeric_limits<std::int32_t>::max()) {
    scale = static_cast<std::int32_t>(common);
    av = Wide(a.value) * (common / a.timescale);
    bv = Wide(b.value) * (common / b.timescale);
  } else {
    scale = std::max(a.timescale, b.timescale);
    av = divideRounded(Wide(a.value) * scale, a.timescale);
    bv = divideRounded(Wide(b.value) * scale, b.timescale);
    // Set on this path even when both divisions happen to come out even.
    rounded = true;
  }
  return fromWide(av + sign * bv, scale, rounded);
}

}  // namespace

double CMTime::seconds() const {
  if (!isValid() || isIndefinite()) return std::numeric_limits<double>::quiet_NaN();
  if (isPositiveInfinity()) return std::numeric_limits<double>::infinity();
  if (isNegativeInfinity()) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(value) / static_cast<double>(timescale);
}

CMTime CMTime::convertScale(std::int32_t newTimescale) const {
  // A timescale that is not positive gives invalid for every time; otherwise special times pass
  // through unchanged.
  if (!isNumeric() || newTimescale <= 0) return newTimescale <= 0 ? invalid() : *this;
  if (newTimescale == timescale) return *this;
  Wide scaled = Wide(value) * newTimescale;
  // 1/3 converted to timescale 600 is 200 exactly; to timescale 100 it is 100 / 3, which becomes
  // 33 and is marked as rounded.
  bool exact = scaled % timescale == 0;
  return fromWide(divideRounded(scaled, timescale), newTimescale, !exact);
}

CMTime CMTimeMakeWithSeconds(double seconds, std::int32_t preferredTimescale) {
  if (std::isnan(seconds) || preferredTimescale <= 0) return CMTime::invalid();
  if (std::isinf(seconds))
    return seconds > 0 ? CMTime::positiveInfinity() : CMTime::negativeInfinity();
  long double scaled = static_cast<long double>(seconds) * preferredTimescale;
  // The range must be settled before llroundl(), which has no specified result outside 64 bits.
  // Where long double is as narrow as double, the limit itself rounds up to 2^63, and >= still
  // catches it.
  if (scaled >= static_cast<long double>(kInt64Max)) return CMTime::positiveInfinity();
  if (scaled <= static_cast<long double>(kInt64Min)) return CMTime::negativeInfinity();
  auto value = static_cast<std::int64_t>(std::llroundl(scaled));
  CMTime t(value, preferredTimescale);
  // 0.5 s at timescale 600 is exactly 300 and stays unmarked; 0.25 s at timescale 10 is 2.5,
  // becomes 3 and is marked.
  if (static_cast<long double>(value) != scaled) t.flags |= CMTime::hasBeenRounded;
  return t;
}

CMTime operator+(const CMTime& a, const CMTime& b) {
  return addSigned(a, b, 1);
}
CMTime operator-(const CMTime& a, const CMTime& b) {
  return addSigned(a, b, -1);
}

CMTime operator*(const CMTime& a, double factor) {
  if (!a.isNumeric()) return a;
  // Goes through double, so unlike addition it can lose low bits of large values. The timescale is
  // kept.
  return CMTimeMakeWithSeconds(a.seconds() * factor, a.timescale);
}

std::strong_ordering operator<=>(const CMTime& a, const CMTime& b) {
  int ra = rank(a), rb = rank(b);
  // Different ranks decide at once, and two special times of the same rank are equal. Only two
  // numeric times go on.
  if (ra != rb || ra != 1) return ra <=> rb;
  // Cross-multiplying avoids division and keeps the order because timescales are positive: 1/2 and
  // 300/600 both give 600. Flags such as hasBeenRounded and the epoch play no part.
  Wide left = Wide(a.value) * b.timescale;
  Wide right = Wide(b.value) * a.timescale;
  if (left < right) return std::strong_ordering::less;
  if (left > right) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

CMTime min(const CMTime& a, const CMTime& b) {
  // A tie returns a, here and in max(), which shows when equal times have different timescales.
  return b < a ? b : a;
}
CMTime max(const CMTime& a, const CMTime& b) {
  return b > a ? b : a;
}

}  // namespace platform
