#pragma once

namespace platform {

// Media characteristics that selection groups and options carry.
enum class AVMediaCharacteristic {
  audible,
  legible,
  visual,
  containsOnlyForcedSubtitles,
  transcribesSpokenDialogForAccessibility,
  describesMusicAndSoundForAccessibility,
  describesVideoForAccessibility,
};

enum class AVMediaType { audio, video, subtitle, closedCaption };

}  // namespace platform
