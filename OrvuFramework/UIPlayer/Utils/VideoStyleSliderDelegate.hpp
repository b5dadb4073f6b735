#pragma once

namespace orvu {

class VideoStyleSlider;

// Receives the user's scrubbing on a VideoStyleSlider, each call with the
// slider's value at that moment. Every began is followed by changes and
// exactly one end.
class VideoStyleSliderDelegate {
 public:
  virtual ~VideoStyleSliderDelegate() = default;
  // A touch started.
  virtual void sliderDidBeginScrubbing(VideoStyleSlider& slider, double value) = 0;
  // The value followed the touch.
  virtual void sliderDidChangeValue(VideoStyleSlider& slider, double value) = 0;
  // The touch is over.
  virtual void sliderDidEndScrubbing(VideoStyleSlider& slider, double value) = 0;
};

}  // namespace orvu
