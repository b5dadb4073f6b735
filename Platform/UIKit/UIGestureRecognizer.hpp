#pragma once

#include <cstddef>
#include <memory>

#include "Platform/UIKit/CGGeometry.hpp"
#include "Platform/UIKit/TargetActions.hpp"

namespace platform {

class UIView;

// A recogniser of touches on its view. No touches are routed: tests fire a
// recogniser with fire(), giving the state it reaches and where the touches
// are. Its actions run for began, changed, ended and cancelled (not for
// possible or failed), as on the platform.
//
// A fire is refused (nothing changes, no action runs) when touches could not
// reach the recogniser: it is on no view, or its view or a view above is
// hidden, nearly transparent (alpha below 0.01) or takes no touches; or, for
// a recognising state, when a recogniser it must wait for has not failed (it
// fails then instead).
//
// Locations ignore transforms: a view's place is its frame's origin.
// Threading: main thread only, as UIView.
class UIGestureRecognizer : public std::enable_shared_from_this<UIGestureRecognizer> {
 public:
  // The platform's raw values; recognized is ended.
  enum class State { possible = 0, began = 1, changed = 2, ended = 3, cancelled = 4, failed = 5 };
  static constexpr State recognized = State::ended;
  using Action = TargetActions<UIGestureRecognizer>::Action;

  UIGestureRecognizer() = default;
  virtual ~UIGestureRecognizer() = default;
  UIGestureRecognizer(const UIGestureRecognizer&) = delete;
  UIGestureRecognizer& operator=(const UIGestureRecognizer&) = delete;

  void addTarget(std::weak_ptr<const void> target, Action action);
  template <class T, class Sender>
  void addTarget(const std::shared_ptr<T>& target, void (T::*method)(Sender&)) {
    addTarget(std::weak_ptr<const void>(target),
              TargetActions<UIGestureRecognizer>::bind(target, method));
  }

  State state() const { return state_; }
  std::shared_ptr<UIView> view() const { return view_.lock(); }

  bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
  void setDelaysTouchesBegan(bool delays);
  // This recogniser recognises only once `other` has failed (held weakly).
  void require(const std::shared_ptr<UIGestureRecognizer>& toFail);

  // Where the touches are, in `view`'s coordinates (the window's or the
  // root's when none).
  CGPoint location(const std::shared_ptr<const UIView>& in) const;
  std::size_t numberOfTouches() const { return touches_; }

  // Drives the recogniser to `state` with `touches` touches at `location`
  // in its view. Returns whether it got there (running its actions when the
  // state has them).
  bool fire(State state, CGPoint location = {}, std::size_t touches = 1);

 protected:
  // False when this recogniser would not recognise with `touches` touches.
  virtual bool accepts(std::size_t /*touches*/) const { return true; }

 private:
  friend class UIView;
  bool canReceiveTouches() const;

  TargetActions<UIGestureRecognizer> actions_;
  State state_ = State::possible;
  std::weak_ptr<UIView> view_;
  bool delaysTouchesBegan_ = false;
  std::weak_ptr<UIGestureRecognizer> requiredToFail_;
  CGPoint location_;
  std::size_t touches_ = 0;
};

}  // namespace platform
