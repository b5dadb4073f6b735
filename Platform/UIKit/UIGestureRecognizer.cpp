/*
 * Applies a requested state to a recogniser after checking that touches could reach its view and,
 * for a recognising state, that the touch count is accepted and any awaited recogniser has failed.
 * A fire that passes stores the state, location and touch count before the actions run, so actions
 * read the new values. Locations are kept in the coordinates of the recogniser's own view and
 * converted through the root on request.
 */
#include "Platform/UIKit/UIGestureRecognizer.hpp"

#include "Platform/UIKit/MainThreadChecker.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace platform {
namespace {

// Where `view`'s coordinates start in its root's.
CGPoint originInRoot(const std::shared_ptr<const UIView>& view) {
  CGPoint origin;
  // The root's own origin is left out, since it is the base of the sum: a frame at (10, 20) inside
  // one at (5, 5) inside the root gives (15, 25). A null view gives zero.
  for (auto at = view; at && at->superview(); at = at->superview()) {
    origin.x += at->frame().origin.x;
    origin.y += at->frame().origin.y;
  }
  return origin;
}

bool isRecognising(UIGestureRecognizer::State state) {
  using State = UIGestureRecognizer::State;
  return state == State::began || state == State::changed || state == State::ended;
}

}  // namespace

void UIGestureRecognizer::addTarget(std::weak_ptr<const void> target, Action action) {
  MainThreadChecker::check("UIGestureRecognizer.addTarget");
  actions_.add(std::move(target), std::move(action), 1);
}

void UIGestureRecognizer::setDelaysTouchesBegan(bool delays) {
  MainThreadChecker::set("UIGestureRecognizer.delaysTouchesBegan", delaysTouchesBegan_, delays);
}

void UIGestureRecognizer::require(const std::shared_ptr<UIGestureRecognizer>& toFail) {
  MainThreadChecker::check("UIGestureRecognizer.require(toFail:)");
  requiredToFail_ = toFail;
}

CGPoint UIGestureRecognizer::location(const std::shared_ptr<const UIView>& in) const {
  const auto from = originInRoot(view());
  const auto to = originInRoot(in);
  return CGPoint{location_.x + from.x - to.x, location_.y + from.y - to.y};
}

bool UIGestureRecognizer::canReceiveTouches() const {
  auto at = view();
  if (!at) return false;
  for (; at; at = at->superview()) {
    if (at->isHidden() || at->alpha() < 0.01 || !at->isUserInteractionEnabled()) return false;
  }
  return true;
}

bool UIGestureRecognizer::fire(State state, CGPoint location, std::size_t touches) {
  MainThreadChecker::check("UIGestureRecognizer.fire");
  if (!canReceiveTouches()) return false;
  if (isRecognising(state)) {
    if (!accepts(touches)) return false;
    auto other = requiredToFail_.lock();
    // A recogniser still at possible also blocks; one that has been destroyed no longer does.
    if (other && other->state() != State::failed) {
      state_ = State::failed;
      return false;
    }
  }
  state_ = state;
  location_ = location;
  touches_ = touches;
  if (isRecognising(state) || state == State::cancelled) {
    auto keep = shared_from_this();  // an action may drop the last owner
    actions_.send(*this, 1);
  }
  return true;
}

}  // namespace platform
