#pragma once

#include "Platform/UIKit/UIView.hpp"

namespace platform {

// The look of an activity indicator (the platform's raw values; medium and
// large from iOS 13, the others before).
enum class UIActivityIndicatorViewStyle {
  whiteLarge = 0,
  white = 1,
  gray = 2,
  medium = 100,
  large = 101,
};

// A spinning indicator: its style, colour and whether it spins, recorded.
// Starting and stopping do not change whether it is hidden.
// Threading: main thread only, as UIView.
class UIActivityIndicatorView : public UIView {
 public:
  using UIView::UIView;

  UIActivityIndicatorViewStyle style() const { return style_; }
  void setStyle(UIActivityIndicatorViewStyle style);
  // Opaque gray unless set.
  const UIColor& color() const { return color_; }
  void setColor(UIColor colour);

  bool isAnimating() const { return animating_; }
  void startAnimating();
  void stopAnimating();

 private:
  UIActivityIndicatorViewStyle style_ = UIActivityIndicatorViewStyle::medium;
  UIColor color_{0.5, 0.5, 0.5, 1};
  bool animating_ = false;
};

}  // namespace platform
