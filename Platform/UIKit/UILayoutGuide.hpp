#pragma once

#include <memory>

#include "Platform/UIKit/UIView.hpp"

namespace platform {

// A rectangle of its owning view that constraints can name. Nothing lays
// out here, so a guide is a view that is no subview: its superview is the
// owning view, which therefore holds the constraints between the guide and
// the owner's subviews.
// Threading: main thread only, as UIView.
class UILayoutGuide : public UIView {
 public:
  using UIView::UIView;

  std::shared_ptr<UIView> owningView() const { return superview(); }
};

}  // namespace platform
