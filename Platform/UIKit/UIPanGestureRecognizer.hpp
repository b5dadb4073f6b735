#pragma once

#include <cstddef>
#include <memory>

#include "Platform/UIKit/UIGestureRecognizer.hpp"

namespace platform {

// Recognises a drag. Its translation and velocity are the same in every
// view, transforms being ignored.
class UIPanGestureRecognizer : public UIGestureRecognizer {
 public:
  std::size_t maximumNumberOfTouches() const { return maximumTouches_; }
  void setMaximumNumberOfTouches(std::size_t touches);

  CGPoint translation(const std::shared_ptr<const UIView>& in) const;
  CGPoint velocity(const std::shared_ptr<const UIView>& in) const;

  using UIGestureRecognizer::fire;
  // Also sets how far the touches moved since began, and how fast (points
  // per second).
  bool fire(State state, CGPoint location, CGPoint translation, CGPoint velocity = {},
            std::size_t touches = 1);

 protected:
  bool accepts(std::size_t touches) const override;

 private:
  std::size_t maximumTouches_ = static_cast<std::size_t>(-1);
  CGPoint translation_;
  CGPoint velocity_;
};

}  // namespace platform
