/*
 * Decides which text and dates a property list can hold, and splits a date into the whole and
 * fractional seconds that are stored.
 */
#include "Platform/Foundation/PropertyListRules.hpp"

#include <cmath>
#include <limits>

#include "Platform/Foundation/Utf8.hpp"

namespace platform {

bool PropertyListRules::isValidText(std::string_view text) {
  return text.find('\0') == std::string_view::npos && isValidUtf8(text);
}

std::optional<PropertyListRules::DateParts> PropertyListRules::dateParts(Date date) {
  double since2001 = date.timeIntervalSince1970 - epochOffset;
  // Rounding down keeps the fraction positive before 2001: -0.25 becomes second -1 and 750000
  // microseconds.
  double whole = std::floor(since2001);
  // The largest 32-bit second is refused too, which leaves room for the carry below.
  if (!std::isfinite(since2001) || whole < std::numeric_limits<std::int32_t>::min() ||
      whole >= std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  auto seconds = static_cast<std::int32_t>(whole);
  auto microseconds = static_cast<std::int32_t>(std::lround((since2001 - whole) * 1e6));
  // Rounding can reach a full second: 1.9999999 gives 1 and 1000000, carried to 2 and 0.
  if (microseconds >= 1'000'000) {
    ++seconds;
    microseconds -= 1'000'000;
  }
  return DateParts{seconds, microseconds};
}

}  // namespace platform
