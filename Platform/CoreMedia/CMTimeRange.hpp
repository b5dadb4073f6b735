#pragma once

#include "Platform/CoreMedia/CMTime.hpp"

namespace platform {

// A span of media time: [start, start + duration).
struct CMTimeRange {
  CMTime start;
  CMTime duration;

  CMTimeRange() = default;
  CMTimeRange(CMTime start, CMTime duration) : start(start), duration(duration) {}
  // From start to end; an end before the start gives an empty range at start.
  static CMTimeRange fromStartToEnd(CMTime start, CMTime end);
  static CMTimeRange zero() { return {CMTime::zero(), CMTime::zero()}; }
  static CMTimeRange invalid() { return {}; }

  CMTime end() const { return start + duration; }
  bool isValid() const {
    return start.isValid() && duration.isValid() && duration >= CMTime::zero();
  }
  bool isEmpty() const { return isValid() && duration == CMTime::zero(); }
  bool containsTime(const CMTime& time) const;

  friend bool operator==(const CMTimeRange& a, const CMTimeRange& b) {
    return a.start == b.start && a.duration == b.duration;
  }
};

inline CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration) {
  return {start, duration};
}

}  // namespace platform
