/*
 * Works out a tap's effect from the marks and the visible rows alone, changing neither.
 */
#include "OrvuFramework/UIPlayer/OptionSelection.hpp"

#include <algorithm>

namespace orvu {

OptionSelection OptionSelection::tap(const std::vector<bool>& marked, std::size_t tapped,
                                     const std::vector<std::size_t>& visible) {
  OptionSelection selection;
  selection.chosen = tapped;
  auto first = std::find(marked.begin(), marked.end(), true);
  // Marks {false, true, false} give 1; with no mark set it stays empty.
  if (first != marked.end()) selection.unmarked = static_cast<std::size_t>(first - marked.begin());
  selection.reload.push_back(tapped);
  const auto& previous = selection.unmarked;
  // Skipping the tapped row keeps it from being listed twice.
  if (previous && *previous != tapped &&
      std::find(visible.begin(), visible.end(), *previous) != visible.end()) {
    selection.reload.push_back(*previous);
  }
  return selection;
}

}  // namespace orvu
