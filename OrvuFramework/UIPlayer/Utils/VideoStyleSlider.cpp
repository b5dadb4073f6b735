/*
 * Turns pans and taps on a bar into values, and values into a progress width and a thumb offset. A
 * gesture's x goes through value(double) and setValue, then updateThumbPosition writes the result
 * into the constraints and the delegate hears of it. Pans and taps share beginScrubbing and
 * endScrubbing, which keep the interaction flag, the thumb's fade and the delegate calls in step.
 * Geometry depends on the current width, so each layout pass computes it again. The subviews must
 * be added before their constraints are activated, and the constraint pointers are kept so that
 * later size changes only alter constants.
 */
#include "OrvuFramework/UIPlayer/Utils/VideoStyleSlider.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/UIKit/MainThreadChecker.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIPanGestureRecognizer.hpp"
#include "Platform/UIKit/UITapGestureRecognizer.hpp"

namespace orvu {

using platform::MainThreadChecker;
using platform::UIGestureRecognizer;
using platform::UIUserInterfaceLayoutDirection;
using platform::UIView;

namespace {

constexpr double kThumbSlideDuration = 0.1;
constexpr double kThumbFadeDuration = 0.2;
// Longer than the thumb's 0.1 s slide, so a tapped thumb arrives before it starts to fade out.
constexpr double kTapEndDelay = 0.2;

// Turns off the autoresizing constraints, paints and rounds `view`, then adds
// it in front of the slider's other subviews.
void addRounded(UIView& slider, const std::shared_ptr<UIView>& view,
                const platform::UIColor& colour, double cornerRadius, bool clipsToBounds) {
  // Left on, the view's autoresizing mask would become constraints of its own and conflict with
  // those from setupConstraints.
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  view->setBackgroundColor(colour);
  view->layer()->setCornerRadius(cornerRadius);
  view->layer()->setMasksToBounds(clipsToBounds);
  slider.addSubview(view);
}

}  // namespace

std::shared_ptr<VideoStyleSlider> VideoStyleSlider::make(platform::CGRect frame) {
  // The constructor is protected, so make_shared cannot reach it. Set-up waits until a shared_ptr
  // owns the slider, because the gesture targets below take that pointer.
  std::shared_ptr<VideoStyleSlider> slider(new VideoStyleSlider(frame));
  slider->setupViews();

  auto pan = std::make_shared<platform::UIPanGestureRecognizer>();
  pan->setMaximumNumberOfTouches(1);
  pan->addTarget(slider, &VideoStyleSlider::handlePan);
  slider->addGestureRecognizer(pan);

  auto tap = std::make_shared<platform::UITapGestureRecognizer>();
  tap->setNumberOfTapsRequired(1);
  tap->addTarget(slider, &VideoStyleSlider::handleTap);
  // The tap waits for the pan to fail, so one touch is not handled both as a drag and as a tap.
  tap->require(pan);
  slider->addGestureRecognizer(tap);
  return slider;
}

VideoStyleSlider::VideoStyleSlider(platform::CGRect frame)
    : UIView(frame),
      backgroundTrack_(std::make_shared<UIView>()),
      progressTrack_(std::make_shared<UIView>()),
      thumb_(std::make_shared<UIView>()) {}

// Needs a slider already owned by a shared_ptr: shared_from_this throws otherwise. Delayed and
// animated blocks take this weak pointer so that they do not prolong the slider's life.
std::weak_ptr<VideoStyleSlider> VideoStyleSlider::weakSelf() {
  return std::static_pointer_cast<VideoStyleSlider>(shared_from_this());
}

void VideoStyleSlider::setDelegate(const std::shared_ptr<VideoStyleSliderDelegate>& delegate) {
  MainThreadChecker::set("VideoStyleSlider.delegate", delegate_, delegate);
}

void VideoStyleSlider::setValue(double value) {
  MainThreadChecker::check("VideoStyleSlider.value");
  if (!std::isfinite(value)) return;
  // The upper bound is applied last, so it wins if the bounds are crossed. With 0 to 100, -5
  // becomes 0 and 130 becomes 100.
  value_ = std::min(maximumValue_, value <= minimumValue_ ? minimumValue_ : value);
}

void VideoStyleSlider::setMinimumValue(double value) {
  MainThreadChecker::set("VideoStyleSlider.minimumValue", minimumValue_, value);
  // Nothing is redrawn while the minimum is not below the maximum. Going from 0..100 to 200..300
  // with the minimum first, the thumb stays put until the maximum is set too.
  updateThumbPosition(false);
}

void VideoStyleSlider::setMaximumValue(double value) {
  MainThreadChecker::set("VideoStyleSlider.maximumValue", maximumValue_, value);
  updateThumbPosition(false);
}

void VideoStyleSlider::setTrackHeight(double height) {
  MainThreadChecker::set("VideoStyleSlider.trackHeight", trackHeight_, height);
  updateTrackHeight();
}

void VideoStyleSlider::setThumbDiameter(double diameter) {
  MainThreadChecker::set("VideoStyleSlider.thumbDiameter", thumbDiameter_, diameter);
  updateThumbSize();
}

void VideoStyleSlider::setTrackBackgroundColor(platform::UIColor colour) {
  MainThreadChecker::set("VideoStyleSlider.trackBackgroundColor", trackBackgroundColor_,
                         std::move(colour));
}

void VideoStyleSlider::setThumbColor(platform::UIColor colour) {
  MainThreadChecker::set("VideoStyleSlider.thumbColor", thumbColor_, std::move(colour));
}

void VideoStyleSlider::setProgressColor(platform::UIColor colour) {
  MainThreadChecker::set("VideoStyleSlider.progressColor", progressColor_, std::move(colour));
  progressTrack_->setBackgroundColor(progressColor_);
}

bool VideoStyleSlider::isRightToLeft() const {
  using Direction = UIUserInterfaceLayoutDirection;
  return UIView::userInterfaceLayoutDirection(semanticContentAttribute()) ==
             Direction::rightToLeft ||
         platform::UIApplication::shared().userInterfaceLayoutDirection() == Direction::rightToLeft;
}

// The order of the addRounded calls is the stacking order: background, progress, thumb. With the
// default sizes the radii are 2 for the tracks and 6 for the thumb, which makes the thumb a
// circle.
void VideoStyleSlider::setupViews() {
  addRounded(*this, backgroundTrack_, trackBackgroundColor_, trackHeight_ / 2, true);
  addRounded(*this, progressTrack_, progressColor_, trackHeight_ / 2, true);
  // Last, so that it lies above both tracks; shown only while touched.
  thumb_->setAlpha(0);
  addRounded(*this, thumb_, thumbColor_, thumbDiameter_ / 2, false);
  setupConstraints();
}

// Expects the three subviews to be in the slider already, since a constraint between views needs a
// common ancestor when it is activated.
void VideoStyleSlider::setupConstraints() {
  using platform::NSLayoutConstraint;
  if (!trackHeightConstraint_) {
    trackHeightConstraint_ = backgroundTrack_->heightAnchor().constraint(trackHeight_);
  }
  NSLayoutConstraint::activate({
      backgroundTrack_->leadingAnchor().constraint(leadingAnchor()),
      backgroundTrack_->trailingAnchor().constraint(trailingAnchor()),
      backgroundTrack_->centerYAnchor().constraint(centerYAnchor()),
      trackHeightConstraint_,
  });

  if (!progressHeightConstraint_) {
    progressHeightConstraint_ = progressTrack_->heightAnchor().constraint(trackHeight_);
  }
  // Starts at zero because the fill depends on the slider's width; updateThumbPosition supplies
  // the real constant.
  progressWidthConstraint_ = progressTrack_->widthAnchor().constraint(0.0);
  const bool rightToLeft = isRightToLeft();
  auto progressEdge =
      rightToLeft ? progressTrack_->trailingAnchor() : progressTrack_->leadingAnchor();
  auto edge = rightToLeft ? trailingAnchor() : leadingAnchor();
  NSLayoutConstraint::activate({
      progressEdge.constraint(edge),
      progressTrack_->centerYAnchor().constraint(centerYAnchor()),
      progressHeightConstraint_,
      progressWidthConstraint_,
  });

  thumbWidthConstraint_ = thumb_->widthAnchor().constraint(thumbDiameter_);
  thumbHeightConstraint_ = thumb_->heightAnchor().constraint(thumbDiameter_);
  auto thumbEdge = isRightToLeft() ? trailingAnchor() : leadingAnchor();
  thumbCenterXConstraint_ = thumb_->centerXAnchor().constraint(thumbEdge, 0);
  NSLayoutConstraint::activate({
      thumb_->centerYAnchor().constraint(centerYAnchor()),
      thumbCenterXConstraint_,
      thumbWidthConstraint_,
      thumbHeightConstraint_,
  });
}

// Sets both tracks' heights together and keeps the radius at half the height so that the ends stay
// round: a height of 8 gives a radius of 4.
void VideoStyleSlider::updateTrackHeight() {
  for (const auto& constraint : {trackHeightConstraint_, progressHeightConstraint_}) {
    if (constraint) constraint->setConstant(trackHeight_);
  }
  backgroundTrack_->layer()->setCornerRadius(trackHeight_ / 2);
  progressTrack_->layer()->setCornerRadius(trackHeight_ / 2);
}

void VideoStyleSlider::updateThumbSize() {
  for (const auto& constraint : {thumbWidthConstraint_, thumbHeightConstraint_}) {
    if (constraint) constraint->setConstant(thumbDiameter_);
  }
  thumb_->layer()->setCornerRadius(thumbDiameter_ / 2);
}

// Maps the value linearly onto the width. With 0 to 100, a value of 25 and a width of 200, x is
// 50; the thumb offset is 50 left-to-right and 150 right-to-left.
void VideoStyleSlider::updateThumbPosition(bool animated) {
  const double w = bounds().size.width;
  // Guards the division below against an empty range and leaves the constants alone before the
  // slider has a width.
  if (!(w > 0 && maximumValue_ > minimumValue_)) return;
  const double x = (value_ - minimumValue_) / (maximumValue_ - minimumValue_) * w;
  const double offset = isRightToLeft() ? w - x : x;
  if (!animated) {
    applyThumbPosition(x, offset);
    return;
  }
  UIView::animate(kThumbSlideDuration, 0,
                  platform::UIViewAnimationOptionCurveLinear |
                      platform::UIViewAnimationOptionAllowUserInteraction,
                  [weak = weakSelf(), x, offset] {
                    if (auto slider = weak.lock()) slider->applyThumbPosition(x, offset);
                  });
}

void VideoStyleSlider::applyThumbPosition(double progressWidth, double thumbOffset) {
  if (progressWidthConstraint_) progressWidthConstraint_->setConstant(progressWidth);
  if (thumbCenterXConstraint_) thumbCenterXConstraint_->setConstant(thumbOffset);
  layoutIfNeeded();
}

void VideoStyleSlider::layoutSubviews() {
  UIView::layoutSubviews();
  // The constants are absolute lengths, so a new width needs new ones: a value of 25 in 0..100
  // moves from 50 to 100 when the width doubles from 200.
  updateThumbPosition(false);
}

// The inverse of updateThumbPosition's mapping. In 0..100 at width 200, a touch at 50 means 25, or
// 75 right-to-left; a touch at -10 or 250 is held to the nearer end.
double VideoStyleSlider::value(double forTouchX) const {
  const double w = bounds().size.width;
  // Without a width there is no fraction to compute, and dividing would fail, so the minimum
  // stands in.
  if (w <= 0) return minimumValue_;
  double f = forTouchX / w;
  f = f <= 0 ? 0 : std::min(1.0, f);
  if (isRightToLeft()) f = 1 - f;
  return minimumValue_ + (maximumValue_ - minimumValue_) * f;
}

void VideoStyleSlider::fadeThumb(bool visible) {
  // Captures the thumb itself rather than the slider, so the block owns what it changes.
  UIView::animate(kThumbFadeDuration, 0, platform::UIViewAnimationOptionAllowUserInteraction,
                  [thumb = thumb_, visible] { thumb->setAlpha(visible ? 1 : 0); });
}

void VideoStyleSlider::beginScrubbing(double touchValue, bool animated) {
  // Set before the delegate is called, so that isInteracting() is already true inside its
  // callbacks.
  isInteracting_ = true;
  fadeThumb(true);
  setValue(touchValue);
  updateThumbPosition(animated);
  // Reports value_, not the raw touch value, so the delegate sees the clamped result. The weak
  // delegate is locked anew for the next call, since this callback may release it.
  if (auto delegate = delegate_.lock()) delegate->sliderDidBeginScrubbing(*this, value_);
  if (auto delegate = delegate_.lock()) delegate->sliderDidChangeValue(*this, value_);
}

void VideoStyleSlider::endScrubbing() {
  if (auto delegate = delegate_.lock()) delegate->sliderDidEndScrubbing(*this, value_);
  fadeThumb(false);
  // Cleared last: the delegate's end callback still sees the slider as interacting.
  isInteracting_ = false;
}

void VideoStyleSlider::handlePan(UIGestureRecognizer& recognizer) {
  const double touchValue = value(recognizer.location(shared_from_this()).x);
  using State = UIGestureRecognizer::State;
  switch (recognizer.state()) {
    case State::began:
      beginScrubbing(touchValue, false);
      break;
    case State::changed:
      setValue(touchValue);
      updateThumbPosition(false);
      if (auto delegate = delegate_.lock()) delegate->sliderDidChangeValue(*this, value_);
      break;
    case State::ended:
    case State::cancelled:
      // The last position is not applied: the end reports what was shown.
      endScrubbing();
      break;
    default:
      break;
  }
}

// A tap is reported once, with no later end, so the end is scheduled here; the thumb stays visible
// in between.
void VideoStyleSlider::handleTap(UIGestureRecognizer& recognizer) {
  beginScrubbing(value(recognizer.location(shared_from_this()).x), true);
  platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + kTapEndDelay,
                                              [weak = weakSelf()] {
                                                if (auto slider = weak.lock()) slider->finishTap();
                                              });
}

void VideoStyleSlider::finishTap() {
  endScrubbing();
}

}  // namespace orvu
