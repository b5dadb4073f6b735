#pragma once

namespace platform {
class UIButton;
}

namespace orvu {

class PlayerControlsView;

// Receives every action of the control overlay; the overlay decides nothing
// about playback. Held weakly by the overlay. Main thread only.
class PlayerControlsViewDelegate {
 public:
  virtual ~PlayerControlsViewDelegate() = default;

  // Replay on the end-of-playback view: play again from the start (of the clip).
  virtual void controlsViewDidTapReplay() = 0;
  // Present the quality sheet, then show the controls of `controls`.
  virtual void controlsViewDidTapQuality(PlayerControlsView& controls) = 0;
  // `button`'s tag 1 leaves full screen when there is an embedding parent;
  // otherwise the player screen closes.
  virtual void controlsViewDidTapClose(platform::UIButton& button) = 0;
  // A selected `button` means playing: pause and deselect; else play and select.
  virtual void controlsViewDidTapPlayPause(platform::UIButton& button) = 0;
  // Continue after a clip: drop the clipping and resume.
  virtual void controlsViewDidTapContinue() = 0;
  // Skip by the configured skip duration.
  virtual void controlsViewDidTapForward() = 0;
  virtual void controlsViewDidTapBackward() = 0;
  virtual void controlsViewDidTapCaptionSearch(PlayerControlsView& controls) = 0;
  // Present the speed sheet; the choice comes back as the overlay's speed text.
  virtual void controlsViewDidTapPlaybackRate(PlayerControlsView& controls) = 0;
  virtual void controlsViewDidTapPip() = 0;
  // The AirPlay route list is about to show.
  virtual void controlsViewWillPresentAirPlayRoutes() = 0;
  // Scrubbing on the progress slider; `value` and `maximum` in seconds.
  virtual void controlsViewDidBeginScrubbing() = 0;
  virtual void controlsViewDidScrub(double value, double maximum) = 0;
  virtual void controlsViewDidEndScrubbing(double value, double maximum) = 0;
  virtual void controlsViewDidTapFullScreen() = 0;
  virtual void controlsViewDidTapCaptions() = 0;
  virtual void controlsViewDidTapChapters() = 0;
  virtual void controlsViewDidTapSettings() = 0;
};

}  // namespace orvu
