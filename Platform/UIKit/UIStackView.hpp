#pragma once

#include "Platform/UIKit/UIView.hpp"

namespace platform {

// A view that lines up its subviews; only the spacing between them is
// recorded (nothing is laid out).
// Threading: main thread only, as UIView.
class UIStackView : public UIView {
 public:
  using UIView::UIView;

  double spacing() const { return spacing_; }
  void setSpacing(double spacing);

 private:
  double spacing_ = 0;
};

}  // namespace platform
