#pragma once

#include "Platform/UIKit/UIGestureRecognizer.hpp"

namespace orvu {

// What a drag on a sheet's grab strip does at one state of its recogniser.
struct DragDecision {
  enum class Action {
    none,     // nothing moves
    follow,   // the card moves down by `offset`
    dismiss,  // the sheet goes, the card keeping its offset meanwhile
    restore,  // the card slides back to where it was
  };
  Action action = Action::none;
  double offset = 0;  // points down, for follow

  static constexpr double kTranslationThreshold = 80;
  static constexpr double kVelocityThreshold = 800;  // points per second
  static constexpr double kRestoreDuration = 0.25;

  // `translationY` and `velocityY` downwards; a drag upwards never lifts the
  // card. Past either threshold (strictly) a released drag dismisses.
  static DragDecision decide(platform::UIGestureRecognizer::State state, double translationY,
                             double velocityY, double translationThreshold = kTranslationThreshold,
                             double velocityThreshold = kVelocityThreshold);
};

}  // namespace orvu
