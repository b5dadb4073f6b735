/*
 * Builds a range from two end points and tests whether a time lies in it, the end excluded.
 */
#include "Platform/CoreMedia/CMTimeRange.hpp"

namespace platform {

CMTimeRange CMTimeRange::fromStartToEnd(CMTime start, CMTime end) {
  if (!start.isValid() || !end.isValid()) return invalid();
  // Special times have timescale 0, which would make the empty duration invalid, hence the 1.
  if (end < start) return {start, CMTime(0, start.isNumeric() ? start.timescale : 1)};
  return {start, end - start};
}

bool CMTimeRange::containsTime(const CMTime& time) const {
  if (!isValid() || !time.isValid()) return false;
  return time >= start && time < end();
}

}  // namespace platform
