#pragma once

#include <cstddef>

#include "examples/host/Host.hpp"

namespace host {

// The speed the viewer chose in an earlier session, which the screen starts
// the fps video at: its configuration keeps the chosen speed.
struct KeptSpeed {
  const char* text;
  float rate;
  const char* rateText;  // as the host traces a rate
};
inline constexpr KeptSpeed kKeptSpeed{"1.5x", 1.5f, "1.5"};

// The caption track the host chooses, twice, with `setCaption`: the second
// of the fps video's tracks.
inline constexpr std::size_t kChosenCaptionTrack = 1;

// The library's player screen embedded in the host's page: the host starts
// an fps video, lays the screen's view out below a bar of its page (which
// loads the view) while the video gets ready, and shows the page only then;
// the video plays at the kept speed, with its watermark, inside the screen's
// view, and the play button shows that it plays. The screen enters and
// leaves full screen, the host chooses a caption track twice (its file is
// fetched once), the app goes to the background and comes back with
// background playback on, and the video plays to its end. The trace shows an
// outline of the screen at readiness and after the first second, and the
// moving watermark label's places as the clock runs; the host keeps the
// watermark's samples.
bool playerScreen(Host& host, testsupport::VideoService& service);

// Where the clip of the clipped screen road ends, in seconds of the fps video.
inline constexpr int kScreenClipEnd = 12;

// The same embedding for a clipped video: the host starts the fps video with
// a clip window over its first kScreenClipEnd seconds, lays the screen's view
// out while it gets ready and shows the page only then. The viewer sees the
// window on the slider, and playback stops at the clip's end.
bool clippedPlayerScreen(Host& host, testsupport::VideoService& service);

}  // namespace host
