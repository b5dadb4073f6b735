#pragma once

#include <memory>
#include <vector>

namespace platform {
class UIGestureRecognizer;
class UIView;
class UIViewController;
}  // namespace platform

namespace orvu {

// Lets the viewer drag a sheet down by its grab strip: the views follow the
// finger downwards; a release far or fast enough dismisses the sheet, any
// other slides them back.
// Threading: main queue only.
class OverlayInteractiveDismisser
    : public std::enable_shared_from_this<OverlayInteractiveDismisser> {
 public:
  // Holds `viewController` weakly and the views strongly; attaches a new pan
  // recogniser to `gestureView`.
  static std::shared_ptr<OverlayInteractiveDismisser> make(
      const std::shared_ptr<platform::UIViewController>& viewController,
      std::vector<std::shared_ptr<platform::UIView>> translatingViews,
      const std::shared_ptr<platform::UIView>& gestureView);

  std::shared_ptr<platform::UIViewController> viewController() const {
    return viewController_.lock();
  }
  const std::vector<std::shared_ptr<platform::UIView>>& translatingViews() const {
    return translatingViews_;
  }
  double dismissTranslationThreshold() const { return dismissTranslationThreshold_; }
  double dismissVelocityThreshold() const { return dismissVelocityThreshold_; }

  // The pan recogniser's action; measured in the superview of its view.
  void handlePan(platform::UIGestureRecognizer& recognizer);

 private:
  OverlayInteractiveDismisser() = default;

  std::weak_ptr<platform::UIViewController> viewController_;
  std::vector<std::shared_ptr<platform::UIView>> translatingViews_;
  double dismissTranslationThreshold_ = 80;
  double dismissVelocityThreshold_ = 800;
};

}  // namespace orvu
