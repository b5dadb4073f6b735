#pragma once

#include <memory>
#include <optional>
#include <string>

#include "OrvuFramework/UIPlayer/PlayerControlsViewDelegate.hpp"
#include "Platform/AVKit/AVRoutePickerView.hpp"
#include "Platform/UIKit/CGGeometry.hpp"
#include "Platform/UIKit/UIButton.hpp"
#include "Platform/UIKit/UIImage.hpp"

namespace orvu {

// The control overlay of the player screen. This stand-in keeps the state the
// SDK surface touches: user interaction and the error message shown.
// Threading: main queue only.
class PlayerControlsView : public platform::AVRoutePickerViewDelegate,
                           public std::enable_shared_from_this<PlayerControlsView> {
 public:
  bool isUserInteractionEnabled = true;

  std::shared_ptr<PlayerControlsViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<PlayerControlsViewDelegate>& delegate) {
    delegate_ = delegate;
  }

  // Shows `message` in the overlay's error view and hides the controls.
  void showErrorMessage(const std::string& message) {
    errorMessage = message;
    controlsVisible = false;
  }

  // Minutes and seconds of a time, "%02d:%02d" of the seconds rounded half
  // away from zero, with no hour field (3,725 s read "62:05").
  static std::string timerText(double seconds);

  // Lays a route picker over `button`'s image, drawing `image` or, without
  // one, the image the button shows. Call on an overlay owned by a shared_ptr.
  void addRoutePickerView(platform::UIButton& button, std::shared_ptr<platform::UIImage> image);
  // A clear picker whose delegate is this overlay, its own glyph neutralised.
  std::shared_ptr<platform::AVRoutePickerView> makeRoutePickerView(
      std::shared_ptr<platform::UIImage> image, platform::CGRect frame);

  // Hides the picker's own rings (on a tree of other names its first glyph
  // layer) and darkens its triangle, so that the overlay's image shows.
  static void neutraliseRoutePickerGlyph(platform::AVRoutePickerView& picker);

  bool routePickerViewWillBeginPresentingRoutes(platform::AVRoutePickerView& picker) override;
  bool routePickerViewDidEndPresentingRoutes(platform::AVRoutePickerView& picker) override;

  std::optional<std::string> errorMessage;
  bool controlsVisible = true;

 private:
  std::weak_ptr<PlayerControlsViewDelegate> delegate_;
};

}  // namespace orvu
