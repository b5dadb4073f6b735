#include "OrvuFramework/UIPlayer/PlayerControlsView.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "OrvuFramework/Core/WholeSeconds.hpp"

namespace orvu {

std::string PlayerControlsView::timerText(double seconds) {
  if (!std::isfinite(seconds)) return "00:00";
  // Clamped into the 64-bit range first: beyond it the integer has no value.
  constexpr double kLowest = -9223372036854775808.0;
  const double kHighest = std::nextafter(-kLowest, 0.0);
  const std::int64_t n =
      wholeSeconds(std::clamp(std::round(seconds), kLowest, kHighest)).value_or(0);
  const std::int64_t minutes = n / 60;
  const std::int64_t rest = n - minutes * 60;
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(minutes),
                static_cast<long long>(rest));
  return text;
}

}  // namespace orvu
