#pragma once

#include <cstddef>
#include <memory>

#include "Platform/UIKit/UIButton.hpp"
#include "Platform/UIKit/UIPanGestureRecognizer.hpp"
#include "Platform/UIKit/UITapGestureRecognizer.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace testsupport {

// What a viewer's finger does to the views. No touches are routed to them,
// so each gesture sends the control's events or fires the recogniser itself;
// false when there was nothing to touch or the recogniser refused.

inline bool tap(const std::shared_ptr<platform::UIButton>& button) {
  if (!button) return false;
  button->sendActions(platform::UIControlEventTouchUpInside);
  return true;
}

// `taps` taps in the middle of `zone`, for its recognisers of that many taps.
inline bool tapZone(const std::shared_ptr<platform::UIView>& zone, std::size_t taps) {
  if (!zone) return false;
  bool fired = false;
  for (const auto& recognizer : zone->gestureRecognizers()) {
    auto tapper = std::dynamic_pointer_cast<platform::UITapGestureRecognizer>(recognizer);
    if (tapper && tapper->numberOfTapsRequired() == taps) {
      fired |= tapper->fire(platform::UIGestureRecognizer::State::ended,
                            {zone->frame().size.width / 2, zone->frame().size.height / 2}, 1);
    }
  }
  return fired;
}

// One step of a drag on a slider view (one with minimumValue() and
// maximumValue()), the finger where the thumb stands for `value`.
template <class Slider>
bool scrub(Slider& slider, platform::UIGestureRecognizer::State state, double value) {
  std::shared_ptr<platform::UIPanGestureRecognizer> pan;
  for (const auto& recognizer : slider.gestureRecognizers()) {
    if (auto found = std::dynamic_pointer_cast<platform::UIPanGestureRecognizer>(recognizer)) {
      pan = found;
    }
  }
  if (!pan) return false;
  const double range = slider.maximumValue() - slider.minimumValue();
  const double x =
      range > 0 ? (value - slider.minimumValue()) / range * slider.bounds().size.width : 0;
  return pan->fire(state, {x, 10}, {0, 0});
}

// A whole drag ending at `value`.
template <class Slider>
bool drag(Slider& slider, double value) {
  using State = platform::UIGestureRecognizer::State;
  return scrub(slider, State::began, value) && scrub(slider, State::ended, value);
}

}  // namespace testsupport
