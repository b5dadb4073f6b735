#pragma once

#include <string_view>

namespace orvu {

// What the asset factories and the view manager's initializers print, at
// error level, in place of loading: this build stands for a platform
// without the key system.
inline constexpr std::string_view kSimulatorNotice =
    "Lumeno video playback (FairPlay Streaming) is not supported on simulators.\n"
    "Please run the application on physical iOS device.";

}  // namespace orvu
