#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orvu {

// The six quality-of-experience figures of a session. The name is both the
// key in the client's metric table and the last segment of the patch path
// "/perf/<name>".
enum class TallyoPerformanceMetric : std::uint8_t {
  rebufferCount = 0,
  maxRebufferTime = 1,
  rebufferRate = 2,
  rebufferTimeRatio = 3,
  joinTime = 4,
  meanSeekTime = 5,
};

inline constexpr std::array<TallyoPerformanceMetric, 6> kAllPerformanceMetrics{
    TallyoPerformanceMetric::rebufferCount, TallyoPerformanceMetric::maxRebufferTime,
    TallyoPerformanceMetric::rebufferRate,  TallyoPerformanceMetric::rebufferTimeRatio,
    TallyoPerformanceMetric::joinTime,      TallyoPerformanceMetric::meanSeekTime};

constexpr std::string_view performanceMetricName(TallyoPerformanceMetric metric) {
  constexpr std::array<std::string_view, 6> kNames{"rebufferCount", "maxRebufferTime",
                                                   "rebufferRate",  "rebufferTimeRatio",
                                                   "joinTime",      "meanSeekTime"};
  return kNames[static_cast<std::size_t>(metric)];
}

}  // namespace orvu
