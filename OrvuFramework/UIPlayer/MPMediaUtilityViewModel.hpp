#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Models/Meta.hpp"
#include "OrvuFramework/UIPlayer/MPMediaUtilityViewModelDelegate.hpp"
#include "OrvuFramework/UIPlayer/PlaybackSpeedOptionType.hpp"
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.hpp"
#include "Platform/MediaPlayer/MPRemoteCommand.hpp"

namespace platform {
class AVPlayer;
class MPRemoteCommandCenter;
class UIImage;
class URL;
}  // namespace platform

namespace orvu {

// The bridge between the player screen and the system's media controls: it
// decides which remote commands the system may send, hands them to its
// delegate and publishes the now-playing information. Releasing it withdraws
// the targets it added and clears the now-playing information unless another
// bridge published what shows (a poster still loading then never shows);
// nothing published on its behalf after the release shows.
// Threading: main queue; the class-level now-playing operations from any
// thread.
class MPMediaUtilityViewModel {
 public:
  using Token = std::optional<platform::MPRemoteCommand::Target>;

  // Adds the play and pause targets.
  explicit MPMediaUtilityViewModel(
      const std::shared_ptr<MPMediaUtilityViewModelDelegate>& delegate);
  ~MPMediaUtilityViewModel();
  MPMediaUtilityViewModel(const MPMediaUtilityViewModel&) = delete;
  MPMediaUtilityViewModel& operator=(const MPMediaUtilityViewModel&) = delete;

  std::shared_ptr<MPMediaUtilityViewModelDelegate> delegate() const;

  // Disables the commands the player does not use, then enables and
  // targets skip forward, skip backward and the change of position.
  void setupRemoteCommands(const std::optional<Meta_PlayerConfigOptions>& playerConfig,
                           double defaultSkipInterval);
  void setupPlaybackRateCommand(
      const std::vector<std::shared_ptr<PlaybackSpeedOptionType>>& speedOptions, bool isEnabled);
  static void disableUnusedCommands(platform::MPRemoteCommandCenter& center);

  // Who published the information shown: a bridge's own, handed to the
  // work that publishes for its screen.
  class Publisher;
  const std::shared_ptr<Publisher>& publisher() const { return publisher_; }

  // Title and artwork: the image when given, else the first poster, loaded
  // in the background. Drops the playback entries until the next update.
  static void updateNowPlayingInfo(const std::optional<std::string>& title,
                                   const std::shared_ptr<platform::UIImage>& artwork,
                                   const std::vector<std::string>& posterURLs);
  // The same on behalf of a bridge: nothing once that bridge is released.
  static void updateNowPlayingInfo(const std::optional<std::string>& title,
                                   const std::shared_ptr<platform::UIImage>& artwork,
                                   const std::vector<std::string>& posterURLs,
                                   const std::shared_ptr<Publisher>& publisher);
  // Loads the poster at `url` (http or https only, uncached, bounded in size,
  // with an idle time-out and a deadline) and publishes `info` with it,
  // unless the now-playing information was updated since the call; blocks
  // until the load ends. Failures, and other schemes, are silent.
  static void loadArtwork(const platform::URL& url, platform::MPNowPlayingInfo info);
  // Merges elapsed time, duration and rate into the current information,
  // changing nothing else.
  static void updateNowPlayingPlayback(const std::shared_ptr<platform::AVPlayer>& player);

  const Token& playCommandHandler() const { return playCommandHandler_; }
  const Token& pauseCommandHandler() const { return pauseCommandHandler_; }
  const Token& skipForwardCommandHandler() const { return skipForwardCommandHandler_; }
  const Token& skipBackwardCommandHandler() const { return skipBackwardCommandHandler_; }
  const Token& changePlaybackPositionCommandHandler() const {
    return changePlaybackPositionCommandHandler_;
  }
  const Token& changePlaybackRateCommandHandler() const {
    return changePlaybackRateCommandHandler_;
  }

 private:
  // What the command handlers reach; it goes with the view model, so a
  // handler that outlives it does nothing.
  struct Link {
    std::weak_ptr<MPMediaUtilityViewModelDelegate> delegate;
  };

  void addPlayPauseTargets();
  // The same, publishing only while `update` is the last now-playing update.
  static void loadArtwork(const platform::URL& url, platform::MPNowPlayingInfo info,
                          std::uint64_t update);

  std::shared_ptr<Link> link_;
  std::shared_ptr<Publisher> publisher_;
  Token playCommandHandler_;
  Token pauseCommandHandler_;
  Token skipForwardCommandHandler_;
  Token skipBackwardCommandHandler_;
  Token changePlaybackPositionCommandHandler_;
  Token changePlaybackRateCommandHandler_;
};

}  // namespace orvu
