#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace orvu {

// What one tap on a row of an option sheet does, worked out from the marks
// alone so the sheet only applies it.
struct OptionSelection {
  // The first row marked before the tap: it loses its mark (the tapped row
  // itself when it was the one marked).
  std::optional<std::size_t> unmarked;
  // The rows to reload, without animation: the tapped row, then the row
  // that lost its mark when it is a different row still on screen.
  std::vector<std::size_t> reload;
  // The row handed to the sheet's completion.
  std::size_t chosen = 0;

  // `marked`: the rows' marks in order; `visible`: the rows on screen.
  static OptionSelection tap(const std::vector<bool>& marked, std::size_t tapped,
                             const std::vector<std::size_t>& visible);
};

}  // namespace orvu
