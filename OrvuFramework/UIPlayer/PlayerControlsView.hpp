#pragma once

#include <optional>
#include <string>

#include "OrvuFramework/UIPlayer/PlayerControlsViewDelegate.hpp"

namespace orvu {

// The control overlay of the player screen. This stand-in keeps the state the
// SDK surface touches: user interaction and the error message shown.
// Threading: main queue only.
class PlayerControlsView {
 public:
  bool isUserInteractionEnabled = true;

  // Shows `message` in the overlay's error view and hides the controls.
  void showErrorMessage(const std::string& message) {
    errorMessage = message;
    controlsVisible = false;
  }

  // Minutes and seconds of a time, "%02d:%02d" of the seconds rounded half
  // away from zero, with no hour field (3,725 s read "62:05").
  static std::string timerText(double seconds);

  std::optional<std::string> errorMessage;
  bool controlsVisible = true;
};

}  // namespace orvu
