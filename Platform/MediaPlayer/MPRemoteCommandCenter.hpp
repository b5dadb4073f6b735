#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/MediaPlayer/MPRemoteCommand.hpp"

namespace platform {

// The commands the system's media controls may send to the app. One centre
// per launch; every command starts enabled, without targets.
// Threading: any thread.
class MPRemoteCommandCenter {
 public:
  static MPRemoteCommandCenter& shared();

  MPRemoteCommandCenter();
  MPRemoteCommandCenter(const MPRemoteCommandCenter&) = delete;
  MPRemoteCommandCenter& operator=(const MPRemoteCommandCenter&) = delete;

  const std::shared_ptr<MPRemoteCommand>& playCommand() const { return play_; }
  const std::shared_ptr<MPRemoteCommand>& pauseCommand() const { return pause_; }
  const std::shared_ptr<MPRemoteCommand>& stopCommand() const { return stop_; }
  const std::shared_ptr<MPRemoteCommand>& nextTrackCommand() const { return nextTrack_; }
  const std::shared_ptr<MPRemoteCommand>& previousTrackCommand() const { return previousTrack_; }
  const std::shared_ptr<MPRemoteCommand>& changeRepeatModeCommand() const {
    return changeRepeatMode_;
  }
  const std::shared_ptr<MPRemoteCommand>& changeShuffleModeCommand() const {
    return changeShuffleMode_;
  }
  const std::shared_ptr<MPRemoteCommand>& seekBackwardCommand() const { return seekBackward_; }
  const std::shared_ptr<MPRemoteCommand>& seekForwardCommand() const { return seekForward_; }
  const std::shared_ptr<MPRemoteCommand>& ratingCommand() const { return rating_; }
  const std::shared_ptr<MPRemoteCommand>& likeCommand() const { return like_; }
  const std::shared_ptr<MPRemoteCommand>& dislikeCommand() const { return dislike_; }
  const std::shared_ptr<MPRemoteCommand>& bookmarkCommand() const { return bookmark_; }
  const std::shared_ptr<MPChangePlaybackRateCommand>& changePlaybackRateCommand() const {
    return changePlaybackRate_;
  }
  const std::shared_ptr<MPSkipIntervalCommand>& skipBackwardCommand() const {
    return skipBackward_;
  }
  const std::shared_ptr<MPSkipIntervalCommand>& skipForwardCommand() const { return skipForward_; }
  const std::shared_ptr<MPRemoteCommand>& changePlaybackPositionCommand() const {
    return changePlaybackPosition_;
  }

  // Test hooks: from now on, in every launch, what is asked of the commands
  // is kept (off at first, so that a long playback keeps nothing); what was
  // kept in this launch, oldest first, one line each:
  // "<command name> enabled|disabled", "... addTarget", "... removeTarget"
  // (by token), "... removeTarget all", "... preferredIntervals [..]", "... supportedPlaybackRates
  // [..]".
  static void setKeepsLogForTesting(bool keeps);
  std::vector<std::string> logForTesting() const;

 private:
  template <class Command = MPRemoteCommand>
  std::shared_ptr<Command> make(const char* name);

  mutable std::mutex mutex_;
  std::vector<std::string> log_;  // guarded by mutex_
  std::shared_ptr<MPRemoteCommand> play_, pause_, stop_, nextTrack_, previousTrack_,
      changeRepeatMode_, changeShuffleMode_, seekBackward_, seekForward_, rating_, like_, dislike_,
      bookmark_;
  std::shared_ptr<MPChangePlaybackRateCommand> changePlaybackRate_;
  std::shared_ptr<MPSkipIntervalCommand> skipBackward_, skipForward_;
  std::shared_ptr<MPRemoteCommand> changePlaybackPosition_;
};

}  // namespace platform
