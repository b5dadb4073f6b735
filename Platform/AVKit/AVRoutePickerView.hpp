#pragma once

#include <memory>

#include "Platform/AVKit/AVRoutePickerViewDelegate.hpp"
#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIControl.hpp"
#include "Platform/UIKit/UIImage.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace platform {

// The system's button that opens the list of playback routes (AirPlay). Its
// inner drawing is a stand-in too: made by make(), the picker holds one
// subview whose layer carries a "Root Layer" with a "triangle" shape layer
// and a "rings" layer, a tree tests may reshape. Opening and closing the
// route list are driven by tests.
// Threading: main thread only.
class AVRoutePickerView : public UIView {
 public:
  // A picker with its inner glyph view and layers.
  static std::shared_ptr<AVRoutePickerView> make(CGRect frame = {});
  using UIView::UIView;

  std::shared_ptr<AVRoutePickerViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<AVRoutePickerViewDelegate>& delegate);
  // None: the default (the tint colour).
  const std::optional<UIColor>& activeTintColor() const { return activeTintColor_; }
  void setActiveTintColor(std::optional<UIColor> colour);
  bool prioritizesVideoDevices() const { return prioritizesVideoDevices_; }
  void setPrioritizesVideoDevices(bool prioritizes);

  // The image of the button inside every route picker, per control state
  // (the appearance of buttons contained in route pickers); per launch.
  static std::shared_ptr<UIImage> buttonAppearanceImage(UIControlState state);
  static void setButtonAppearanceImage(std::shared_ptr<UIImage> image, UIControlState state);

  // The viewer's side: the route list opens, then closes.
  void presentRoutes();
  void endPresentingRoutes();

 private:
  std::weak_ptr<AVRoutePickerViewDelegate> delegate_;
  std::optional<UIColor> activeTintColor_;
  bool prioritizesVideoDevices_ = false;
};

}  // namespace platform
