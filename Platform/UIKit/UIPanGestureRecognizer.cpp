/*
 * Adds a translation and velocity to the inherited fire, and refuses to recognise when there are
 * more touches than the maximum.
 */
#include "Platform/UIKit/UIPanGestureRecognizer.hpp"

#include <tuple>
#include <utility>

#include "Platform/UIKit/MainThreadChecker.hpp"

namespace platform {

void UIPanGestureRecognizer::setMaximumNumberOfTouches(std::size_t touches) {
  MainThreadChecker::set("UIPanGestureRecognizer.maximumNumberOfTouches", maximumTouches_, touches);
}

CGPoint UIPanGestureRecognizer::translation(const std::shared_ptr<const UIView>&) const {
  return translation_;
}

CGPoint UIPanGestureRecognizer::velocity(const std::shared_ptr<const UIView>&) const {
  return velocity_;
}

bool UIPanGestureRecognizer::fire(State state, CGPoint location, CGPoint translation,
                                  CGPoint velocity, std::size_t touches) {
  const auto previous = std::make_pair(translation_, velocity_);
  // Set before the inherited fire, because that runs the actions and they may read both; a refusal
  // puts the previous pair back.
  translation_ = translation;
  velocity_ = velocity;
  if (fire(state, location, touches)) return true;
  std::tie(translation_, velocity_) = previous;
  return false;
}

bool UIPanGestureRecognizer::accepts(std::size_t touches) const {
  // Asked only for began, changed and ended. The default maximum is the largest size_t, so it
  // admits any count.
  return touches <= maximumTouches_;
}

}  // namespace platform
