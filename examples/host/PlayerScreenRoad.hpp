#pragma once

#include "examples/host/Host.hpp"

namespace host {

// The library's player screen presented from a window's root controller: an
// fps video plays in it, it enters and leaves full screen, and the app goes to
// the background and comes back with background playback on. The trace shows
// an outline of the screen at readiness and after the first second.
bool playerScreen(Host& host, testsupport::VideoService& service);

}  // namespace host
