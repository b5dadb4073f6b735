#pragma once

#include <memory>

#include "Platform/UIKit/UIView.hpp"

namespace orvu {

// The black strip above a sheet's card that the viewer drags down; a white
// pill at its centre.
// Threading: main queue only.
class OverlayGrabHandleView : public platform::UIView {
 public:
  // The strip with its pill placed (constraints need the strip shared).
  static std::shared_ptr<OverlayGrabHandleView> make(platform::CGRect frame = {});

  explicit OverlayGrabHandleView(platform::CGRect frame = {});
  const std::shared_ptr<platform::UIView>& pill() const { return pill_; }

 private:
  std::shared_ptr<platform::UIView> pill_ = std::make_shared<platform::UIView>();
};

}  // namespace orvu
