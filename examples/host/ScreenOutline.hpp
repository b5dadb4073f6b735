#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKit/CGGeometry.hpp"

namespace orvu {
class PlayerViewController;
}

namespace host {

// What a viewer would see of the player screen, read from the stand-ins,
// which record and draw nothing: one line per view of the control overlay
// (its name, type, shown or hidden, and its text, selection or value), where
// the video layer lies in the screen's view and the view in its parent, the
// speed and quality rows with the selected ones in brackets, and each
// watermark label with its text and place. The outline is the host's own.
std::vector<std::string> screenOutline(const orvu::PlayerViewController& screen);

// The moving watermark label as it stands at `time` on the process clock.
struct WaterMarkSample {
  double time = 0;
  std::string text;
  bool hidden = false;
  platform::CGPoint position;
  platform::CGRect frame;  // in the scene's coordinates
  platform::CGSize scene;
};
// None while the screen shows no scene with a moving label.
std::optional<WaterMarkSample> movingWaterMark(const orvu::PlayerViewController& screen);

// The label's text, shown or hidden, and where: "\"text\" shown at (12.0, 34.0)".
std::string describe(const WaterMarkSample& sample);

// A text in double quotes with its line breaks written "\n".
std::string quotedText(const std::string& text);

}  // namespace host
