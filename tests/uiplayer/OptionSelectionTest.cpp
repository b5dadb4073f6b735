/*
 * Runs OptionSelection::tap on plain lists of marks and visible rows, with no screen involved, and
 * compares the row to unmark, the rows to reload and the chosen row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "OrvuFramework/UIPlayer/OptionSelection.hpp"

namespace orvu {
namespace {

TEST(OptionSelection, Table) {
  struct Case {
    const char* what;
    std::vector<bool> marked;
    std::size_t tapped;
    std::vector<std::size_t> visible;
    std::optional<std::size_t> unmarked;
    std::vector<std::size_t> reload;
  };
  const std::vector<std::size_t> all{0, 1, 2};
  // Reload starts with the tapped row, even when it is off screen. The unmarked row follows only
  // if it is visible and is not the tapped one: marks on 0, tap on 2, rows 1 and 2 visible give
  // {2}.
  const Case cases[] = {
      {"A marked, C tapped, both on screen", {true, false, false}, 2, all, 0, {2, 0}},
      {"nothing marked", {false, false, false}, 1, all, std::nullopt, {1}},
      {"the marked row scrolled out", {true, false, false}, 2, {1, 2}, 0, {2}},
      {"the marked row tapped again", {false, true, false}, 1, all, 1, {1}},
      {"two marks: only the first is cleared", {false, true, true}, 0, all, 1, {0, 1}},
      {"nothing on screen", {false, true, false}, 2, {}, 1, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto selection = OptionSelection::tap(c.marked, c.tapped, c.visible);
    EXPECT_EQ(selection.unmarked, c.unmarked);
    EXPECT_EQ(selection.reload, c.reload);
    EXPECT_EQ(selection.chosen, c.tapped);
  }
}

}  // namespace
}  // namespace orvu
