/*
 * Maps one recogniser state, with the drag's travel and speed, to a single action, keeping nothing
 * between calls.
 */
#include "OrvuFramework/UIPlayer/DragDecision.hpp"

#include <algorithm>

namespace orvu {

DragDecision DragDecision::decide(platform::UIGestureRecognizer::State state, double translationY,
                                  double velocityY, double translationThreshold,
                                  double velocityThreshold) {
  using State = platform::UIGestureRecognizer::State;
  switch (state) {
    case State::changed:
      return {Action::follow, std::max(0.0, translationY)};
    case State::ended:
    case State::cancelled:
    case State::failed:
      // Either test is enough: with the defaults, 20 points at 900 points per second dismisses,
      // while exactly 80 at 800 restores.
      if (translationY > translationThreshold || velocityY > velocityThreshold) {
        return {Action::dismiss, 0};
      }
      return {Action::restore, 0};
    default:
      return {};
  }
}

}  // namespace orvu
