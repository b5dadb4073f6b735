#pragma once

#include "Platform/UIKit/UIView.hpp"

namespace platform {

// A window: the root of a view tree on a screen. For now only a view that
// views find as their window.
class UIWindow : public UIView {
 public:
  using UIView::UIView;
};

}  // namespace platform
