#pragma once

#include <cstddef>

#include "examples/host/Host.hpp"

namespace host {

// The fps video on the presented player screen, worked as a viewer would
// through the overlay's controls and the option sheets: skips forward and
// back, a drag of the seek slider, a chapter, a caption language, the speed,
// the quality (720p: the stream reloads with a licence of its own), Picture
// in Picture started from its button and ended by the system's window, then
// the close button mid-way; after the caption language, the settings sheet's
// caption search finds a word of that track's cues and seeks to the first.
// The trace shows each of the screen's callbacks and the position after each
// step.
bool playerControls(Host& host, testsupport::VideoService& service);

// What the viewer picks in the sheets.
inline constexpr const char* kControlsSpeed = "1.5x";
inline constexpr float kControlsRate = 1.5f;
inline constexpr const char* kControlsQuality = "720p • HQ";
// Where the slider drag ends, in seconds of the video.
inline constexpr double kControlsDragTo = 5.0;
// The chapter and the caption track picked in their sheets: the second of
// the fps video's each.
inline constexpr std::size_t kControlsChapter = 1;
inline constexpr std::size_t kControlsCaptionTrack = 1;
// The word the viewer types into the caption search: it is in one cue of the
// chosen track, the one from 9 s to 12 s.
inline constexpr const char* kControlsSearchWord = "filigrane";

}  // namespace host
