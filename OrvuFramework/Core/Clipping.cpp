/*
 * Checks a requested clip window once, at construction, and keeps it as media times behind a
 * mutex. A refusal is reported to the given callback or else to the log, never to both. Later only
 * the start can change, and it is not compared with the end again.
 */
#include "OrvuFramework/Core/Clipping.hpp"

#include <limits>
#include <utility>

#include "OrvuFramework/Core/Lumeno.hpp"

namespace orvu {

namespace {

constexpr std::int32_t kTimescale = 10;
constexpr std::string_view kRefused = "Invalid clip time";
// The division keeps the multiplication by the time scale within 64 signed bits:
// 9223372036854775807 / 10 = 922337203685477580.
constexpr std::uint64_t kLargestSeconds =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / kTimescale;

// Needs `seconds` within the limit above; 12 seconds become the value 120 at scale 10.
platform::CMTime wholeSeconds(std::uint64_t seconds) {
  return platform::CMTime(static_cast<std::int64_t>(seconds) * kTimescale, kTimescale);
}

}  // namespace

Clipping::Clipping(std::optional<std::string> markerColor, std::uint64_t clipStartInSeconds,
                   std::uint64_t clipEndInSeconds, bool clipped, const WarningLog& warn) {
  // Testing the end alone against the limit is enough, since the start is smaller. A window from 5
  // to 5 is refused.
  if (clipStartInSeconds < clipEndInSeconds && clipEndInSeconds <= kLargestSeconds) {
    markerColor_ = std::move(markerColor);
    clipStart_ = wholeSeconds(clipStartInSeconds);
    clipEnd_ = wholeSeconds(clipEndInSeconds);
    clipped_ = clipped;
  } else if (warn) {
    warn(kRefused);
  } else {
    log(kRefused, Lumeno::LogLevel::warning);
  }
}

std::optional<std::string> Clipping::markerColor() const {
  std::lock_guard lock(mutex_);
  return markerColor_;
}

std::optional<platform::CMTime> Clipping::clipStart() const {
  std::lock_guard lock(mutex_);
  return clipStart_;
}

std::optional<platform::CMTime> Clipping::clipEnd() const {
  std::lock_guard lock(mutex_);
  return clipEnd_;
}

std::optional<bool> Clipping::clipped() const {
  std::lock_guard lock(mutex_);
  return clipped_;
}

void Clipping::setClipStart(std::optional<platform::CMTime> clipStart) {
  std::lock_guard lock(mutex_);
  clipStart_ = clipStart;
}

}  // namespace orvu
