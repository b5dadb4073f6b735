/*
 * Builds the fixed set of commands for a launch and collects the lines they report. Each command
 * gets a callback into its centre, which appends to one shared log under the centre's mutex while
 * a process-wide flag is on.
 */
#include "Platform/MediaPlayer/MPRemoteCommandCenter.hpp"

#include <atomic>

#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {
namespace {

std::atomic<bool>& keepsLog() {
  static std::atomic<bool> keeps{false};
  return keeps;
}

}  // namespace

MPRemoteCommandCenter& MPRemoteCommandCenter::shared() {
  static auto* centres = new PerLaunch<MPRemoteCommandCenter>();
  return centres->get();
}

template <class Command>
std::shared_ptr<Command> MPRemoteCommandCenter::make(const char* name) {
  // Captures the centre by plain pointer, so a command held elsewhere must not be changed after
  // its centre is gone.
  return std::make_shared<Command>(name, [this](const std::string& line) {
    // Tested before locking, so commands don't contend for the mutex while logging is off.
    if (!keepsLog()) return;
    std::lock_guard lock(mutex_);
    log_.push_back(line);
  });
}

// The mutex and log are declared before the commands, so they exist before any callback is made
// and outlast the centre's own references.
MPRemoteCommandCenter::MPRemoteCommandCenter()
    : play_(make("playCommand")),
      pause_(make("pauseCommand")),
      stop_(make("stopCommand")),
      nextTrack_(make("nextTrackCommand")),
      previousTrack_(make("previousTrackCommand")),
      changeRepeatMode_(make("changeRepeatModeCommand")),
      changeShuffleMode_(make("changeShuffleModeCommand")),
      seekBackward_(make("seekBackwardCommand")),
      seekForward_(make("seekForwardCommand")),
      rating_(make("ratingCommand")),
      like_(make("likeCommand")),
      dislike_(make("dislikeCommand")),
      bookmark_(make("bookmarkCommand")),
      changePlaybackRate_(make<MPChangePlaybackRateCommand>("changePlaybackRateCommand")),
      skipBackward_(make<MPSkipIntervalCommand>("skipBackwardCommand")),
      skipForward_(make<MPSkipIntervalCommand>("skipForwardCommand")),
      changePlaybackPosition_(make("changePlaybackPositionCommand")) {}

void MPRemoteCommandCenter::setKeepsLogForTesting(bool keeps) {
  // Switching off stops new lines but leaves those already kept.
  keepsLog() = keeps;
}

std::vector<std::string> MPRemoteCommandCenter::logForTesting() const {
  std::lock_guard lock(mutex_);
  return log_;
}

}  // namespace platform
