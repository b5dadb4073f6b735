#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "Platform/CoreMedia/CMTime.hpp"

namespace orvu {

// Whole seconds, truncated toward zero, of a time that has them: none for
// NaN, the infinities, indefinite or invalid times and values beyond the
// 64-bit range, which have no integer form.
inline std::optional<std::int64_t> wholeSeconds(double seconds) {
  // 2^63 as a double: every finite value below it (and at or above -2^63)
  // truncates to a representable integer.
  constexpr double kLimit = 9223372036854775808.0;
  if (!std::isfinite(seconds) || seconds >= kLimit || seconds < -kLimit) return std::nullopt;
  return static_cast<std::int64_t>(seconds);
}

inline std::optional<std::int64_t> wholeSeconds(const platform::CMTime& time) {
  if (!time.isNumeric() || time.timescale <= 0) return std::nullopt;
  return time.value / time.timescale;
}

}  // namespace orvu
