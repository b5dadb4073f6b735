#pragma once

#include <memory>
#include <string>

#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace orvu {

// Shows a play or pause symbol for its player and toggles playback when
// tapped. Laid out from a nib; whoever wires it observes the player's rate
// and calls observeValue with &kvoRateContext as the context.
// Threading: main queue only.
class PlayPauseButtonView : public platform::UIView {
 public:
  explicit PlayPauseButtonView(platform::CGRect frame = {}) : UIView(frame) {}

  // Its address is the context of the rate observation.
  int kvoRateContext = 0;
  std::shared_ptr<platform::AVPlayer> avPlayer;

  // The tap action: pauses a playing player, plays one that is not, then
  // shows the symbol for the new state.
  void tapped(platform::UIGestureRecognizer& sender);
  // The rate observation; other contexts are ignored.
  void observeValue(const std::string& keyPath, const void* context);
  // True without a player, or when it runs without an error.
  bool isPlaying() const;

 private:
  void showState();
  void setIcon(const std::string& name);
};

}  // namespace orvu
