/*
 * Turns playback times into the timer label, the slider's position and the place of the scrubbing
 * preview. Playback updates come in through updateTimerText and updateProgress, while the user's
 * drags come in through the three slider callbacks, which also tell the delegate. Both paths end
 * in positionScrubbingPreview, which animates one constraint constant.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Core/WholeSeconds.hpp"
#include "OrvuFramework/UIPlayer/PlayerControlsView.hpp"

namespace orvu {

// Rounds before splitting, so 59.6 becomes 60 and reads "01:00", not "00:60". Minutes are not
// broken into hours: 3725 reads "62:05". NaN and infinity read "00:00".
std::string PlayerControlsView::timerText(double seconds) {
  if (!std::isfinite(seconds)) return "00:00";
  // Clamped into the 64-bit range first: beyond it the integer has no value.
  constexpr double kLowest = -9223372036854775808.0;
  // 2^63 itself is one past the largest 64-bit integer, so the upper limit is the next double
  // below it.
  const double kHighest = std::nextafter(-kLowest, 0.0);
  const std::int64_t n =
      wholeSeconds(std::clamp(std::round(seconds), kLowest, kHighest)).value_or(0);
  const std::int64_t minutes = n / 60;
  const std::int64_t rest = n - minutes * 60;
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(minutes),
                static_cast<long long>(rest));
  return text;
}

void PlayerControlsView::updateTimerText(const std::optional<std::string>& current,
                                         const std::optional<std::string>& total,
                                         const std::shared_ptr<Clipping>& clipping) {
  std::string text = current.value_or("");
  if (total && !total->empty()) {
    std::string shownTotal = *total;
    if (clipping && clipping->clipped().value_or(false)) {
      auto seconds = [](const std::optional<platform::CMTime>& time) {
        return time ? time->seconds() : 0.0;
      };
      // For a clip the given total is replaced by the clip's length: start 30 and end 90 show
      // "01:00". A missing bound counts as 0.
      shownTotal = timerText(seconds(clipping->clipEnd()) - seconds(clipping->clipStart()));
    }
    text += " / " + shownTotal;
  }
  // With neither time to show, the label keeps its last text.
  if (text.empty()) return;
  if (auto label = timerLabel.lock()) label->setText(text);
}

void PlayerControlsView::updateProgress(float current, std::optional<float> total) {
  auto slider = seekSlider.lock();
  if (!slider) return;
  const float range = total ? *total : static_cast<float>(slider->maximumValue());
  // While the user drags, playback updates leave the range and value alone, so they can't pull the
  // thumb from under the finger.
  if (!slider->isInteracting()) {
    if (total) {
      // A NaN total, as for an unknown duration, becomes an empty range. The range is set ahead of
      // the value, so the value is placed on the new scale.
      slider->setMaximumValue(std::isnan(*total) ? 0 : *total);
      slider->setNeedsLayout();
      slider->setMinimumValue(0);
      slider->setNeedsLayout();
    }
    slider->setValue(current);
    slider->setUserInteractionEnabled(current > 0);
  }
  // A zero or NaN range fails the test and gives 0 instead of a division. At 30 of 120 on a
  // 368-point slider the preview gets 0.25 * 368 = 92.
  const float fraction = range > 0 ? current / range : 0;
  positionScrubbingPreview(slider->bounds().maxX() * fraction);
}

void PlayerControlsView::positionScrubbingPreview(double thumbX) {
  auto preview = scrubbingPlayerView.lock();
  auto container = controlsContainerView.lock();
  auto centre = scrubbingPlayerViewCenterConstraint.lock();
  auto leading = sliderLeadingConstraint.lock();
  if (!preview || !container || !centre || !leading) return;
  const double h = preview->bounds().width() / 2;
  const auto bounds = container->bounds();
  const double inset = leading->constant();
  double x;
  if (bounds.maxX() <= inset + thumbX + h) {
    // Near the right end the preview stops an inset short of the edge: with width 400, h 60 and
    // inset 16, a thumbX of 350 gives 400 - 60 - 16 = 324.
    x = bounds.maxX() - h - inset;
  } else if (bounds.minX() < thumbX - h) {
    x = thumbX;
  } else {
    x = bounds.minX() + h - inset;
  }
  // isnormal rejects zero as well as NaN and infinity, and the constant then falls back to the
  // width less h.
  const double constant = std::isnormal(x) ? x : bounds.width() - h;
  auto weak = weakSelf();
  UIView::animate(
      0.4, 0.1, platform::UIViewAnimationOptionCurveLinear,
      [weak, constant] {
        // The overlay and its outlets are looked up again here, since they may be gone by the time
        // the animation runs.
        auto self = weak.lock();
        if (!self) return;
        if (auto held = self->scrubbingPlayerViewCenterConstraint.lock())
          held->setConstant(constant);
        if (auto view = self->scrubbingPlayerView.lock()) view->layoutIfNeeded();
      },
      [weak](bool) {
        if (auto self = weak.lock()) self->layoutIfNeeded();
      });
}

// Scales the value to the slider's width: 30 in a range of 0 to 120 on 368 points gives 92. An
// empty range gives 0, which avoids dividing by zero.
double PlayerControlsView::thumbX(const VideoStyleSlider& slider, double value) {
  const double low = slider.minimumValue();
  const double high = slider.maximumValue();
  return high > low ? slider.bounds().width() * (value - low) / (high - low) : 0;
}

// The preview moves first and does so even without a delegate; the other two callbacks keep to
// this as well.
void PlayerControlsView::sliderDidBeginScrubbing(VideoStyleSlider& slider, double value) {
  positionScrubbingPreview(thumbX(slider, value));
  if (auto receiver = delegate()) receiver->controlsViewDidBeginScrubbing();
}

void PlayerControlsView::sliderDidChangeValue(VideoStyleSlider& slider, double value) {
  positionScrubbingPreview(thumbX(slider, value));
  if (auto receiver = delegate()) receiver->controlsViewDidScrub(value, slider.maximumValue());
}

void PlayerControlsView::sliderDidEndScrubbing(VideoStyleSlider& slider, double value) {
  positionScrubbingPreview(thumbX(slider, value));
  if (auto receiver = delegate())
    receiver->controlsViewDidEndScrubbing(value, slider.maximumValue());
}

}  // namespace orvu
