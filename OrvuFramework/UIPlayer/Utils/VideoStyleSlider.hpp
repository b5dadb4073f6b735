#pragma once

#include <memory>

#include "OrvuFramework/UIPlayer/Utils/VideoStyleSliderDelegate.hpp"
#include "Platform/UIKit/NSLayoutConstraint.hpp"
#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIGestureRecognizer.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace orvu {

// The player's seek bar: a thin rounded track, the filled progress part and a
// round thumb shown only while the user touches the bar. Touches map to a
// value in [minimumValue, maximumValue]; scrubbing goes to the delegate.
//
// In a right-to-left layout the progress part and the thumb hang on the
// slider's trailing edge (progress width x, thumb centre constant w - x).
// The constraints are records: nothing solves them.
//
// Threading: main thread only; the end of a tap runs on the main queue.
class VideoStyleSlider : public platform::UIView {
 public:
  // A slider with its subviews, constraints and recognisers in place.
  static std::shared_ptr<VideoStyleSlider> make(platform::CGRect frame = {});

  std::shared_ptr<VideoStyleSliderDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<VideoStyleSliderDelegate>& delegate);

  double value() const { return value_; }
  // Keeps the old value for a non-finite one, else clamps into the bounds.
  // The thumb does not move: follow with updateThumbPosition.
  void setValue(double value);
  double minimumValue() const { return minimumValue_; }
  // Stores without re-clamping the value, then moves the thumb at once.
  void setMinimumValue(double value);
  double maximumValue() const { return maximumValue_; }
  void setMaximumValue(double value);

  double trackHeight() const { return trackHeight_; }
  void setTrackHeight(double height);
  double thumbDiameter() const { return thumbDiameter_; }
  void setThumbDiameter(double diameter);

  // Read when the subviews are set up; setting them later changes no view.
  const platform::UIColor& trackBackgroundColor() const { return trackBackgroundColor_; }
  void setTrackBackgroundColor(platform::UIColor colour);
  const platform::UIColor& thumbColor() const { return thumbColor_; }
  void setThumbColor(platform::UIColor colour);
  const platform::UIColor& progressColor() const { return progressColor_; }
  // Also paints the progress part.
  void setProgressColor(platform::UIColor colour);

  // True from the start of a touch until its end has been handled; the
  // overlay writes no playback position into the slider meanwhile.
  bool isInteracting() const { return isInteracting_; }

  // Redraws progress and thumb for the current value; animated, in 0.1 s.
  void updateThumbPosition(bool animated);
  // The value a touch at `forTouchX` (in the slider's coordinates) means.
  double value(double forTouchX) const;

  // Gesture actions.
  void handlePan(platform::UIGestureRecognizer& recognizer);
  void handleTap(platform::UIGestureRecognizer& recognizer);

  const std::shared_ptr<platform::UIView>& backgroundTrack() const { return backgroundTrack_; }
  const std::shared_ptr<platform::UIView>& progressTrack() const { return progressTrack_; }
  const std::shared_ptr<platform::UIView>& thumb() const { return thumb_; }
  using ConstraintPtr = std::shared_ptr<platform::NSLayoutConstraint>;
  const ConstraintPtr& progressWidthConstraint() const { return progressWidthConstraint_; }
  const ConstraintPtr& thumbCenterXConstraint() const { return thumbCenterXConstraint_; }
  const ConstraintPtr& trackHeightConstraint() const { return trackHeightConstraint_; }
  const ConstraintPtr& progressHeightConstraint() const { return progressHeightConstraint_; }
  const ConstraintPtr& thumbWidthConstraint() const { return thumbWidthConstraint_; }
  const ConstraintPtr& thumbHeightConstraint() const { return thumbHeightConstraint_; }

 protected:
  explicit VideoStyleSlider(platform::CGRect frame);
  void layoutSubviews() override;

 private:
  // Asked afresh each time: the slider's own attribute, else the app's.
  bool isRightToLeft() const;
  void setupViews();
  void setupConstraints();
  void updateTrackHeight();
  void updateThumbSize();
  void applyThumbPosition(double progressWidth, double thumbOffset);
  void fadeThumb(bool visible);
  // The start of a pan or a tap: shows the thumb, moves it to the touch and
  // reports began, then changed.
  void beginScrubbing(double touchValue, bool animated);
  // Reports the end with the current value and hides the thumb.
  void endScrubbing();
  void finishTap();
  std::weak_ptr<VideoStyleSlider> weakSelf();

  std::weak_ptr<VideoStyleSliderDelegate> delegate_;
  double value_ = 0;
  double minimumValue_ = 0;
  double maximumValue_ = 100;
  double trackHeight_ = 4;
  double thumbDiameter_ = 12;
  platform::UIColor trackBackgroundColor_{1, 1, 1, 0.3};
  platform::UIColor progressColor_{1, 1, 1, 1};
  platform::UIColor thumbColor_{1, 1, 1, 1};
  bool isInteracting_ = false;
  ConstraintPtr progressWidthConstraint_;
  ConstraintPtr thumbCenterXConstraint_;
  ConstraintPtr trackHeightConstraint_;
  ConstraintPtr progressHeightConstraint_;
  ConstraintPtr thumbWidthConstraint_;
  ConstraintPtr thumbHeightConstraint_;
  std::shared_ptr<platform::UIView> backgroundTrack_;
  std::shared_ptr<platform::UIView> progressTrack_;
  std::shared_ptr<platform::UIView> thumb_;
};

}  // namespace orvu
