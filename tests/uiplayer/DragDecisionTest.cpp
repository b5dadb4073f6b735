/*
 * Checks DragDecision::decide as a pure function of gesture state, downward translation and
 * velocity. A table gives each input with its expected action and card offset, and one loop runs
 * them all.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "OrvuFramework/UIPlayer/DragDecision.hpp"

namespace orvu {
namespace {

using Action = DragDecision::Action;
using State = platform::UIGestureRecognizer::State;

TEST(DragDecision, Table) {
  struct Case {
    const char* what;
    State state;
    double translation, velocity;
    Action action;
    double offset;
  };
  // Both limits are exclusive: 80 at velocity 800 restores, while 81 alone or 801 alone dismisses.
  // Cancelled and failed gestures are settled like a release, by distance.
  const Case cases[] = {
      {"following down", State::changed, 30, 0, Action::follow, 30},
      {"dragging up leaves the card", State::changed, -40, -900, Action::follow, 0},
      {"79 released slowly", State::ended, 79, 100, Action::restore, 0},
      {"exactly 80 released slowly", State::ended, 80, 800, Action::restore, 0},
      {"81 released slowly", State::ended, 81, 0, Action::dismiss, 0},
      {"a short fast flick", State::ended, 10, 801, Action::dismiss, 0},
      {"a fast flick upwards", State::ended, -10, -2000, Action::restore, 0},
      {"cancelled far down", State::cancelled, 200, 0, Action::dismiss, 0},
      {"failed near", State::failed, 5, 0, Action::restore, 0},
      {"began", State::began, 200, 2000, Action::none, 0},
      {"possible", State::possible, 200, 2000, Action::none, 0},
      {"a translation that is no number", State::changed, std::nan(""), 0, Action::follow, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto decision = DragDecision::decide(c.state, c.translation, c.velocity);
    EXPECT_EQ(decision.action, c.action);
    // NaN never equals itself, so this also proves that a NaN translation became offset 0.
    EXPECT_EQ(decision.offset, c.offset);
  }
}

}  // namespace
}  // namespace orvu
