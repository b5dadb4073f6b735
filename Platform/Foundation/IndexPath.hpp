#pragma once

#include <compare>

namespace platform {

// A row in a section of a list.
struct IndexPath {
  int section = 0;
  int row = 0;

  friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

}  // namespace platform
