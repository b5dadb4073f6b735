/*
 * A three-part version compared by major, then minor, then patch: 9.10.0 ranks above 9.9.5.
 */
#pragma once

#include <compare>

namespace platform {

struct OperatingSystemVersion {
  int majorVersion = 0;
  int minorVersion = 0;
  int patchVersion = 0;

  friend auto operator<=>(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
};

}  // namespace platform
