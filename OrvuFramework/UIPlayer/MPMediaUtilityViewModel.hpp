#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Core/CallRecord.hpp"
#include "OrvuFramework/Models/Meta.hpp"
#include "OrvuFramework/UIPlayer/MPMediaUtilityViewModelDelegate.hpp"
#include "OrvuFramework/UIPlayer/PlaybackSpeedOptionType.hpp"

namespace platform {
class AVPlayer;
class UIImage;
}  // namespace platform

namespace orvu {

// The bridge between the player screen and the system's media controls.
// This stand-in keeps its delegate and records the calls it receives with
// their arguments in short (title, artwork or not, posters; configuration or
// not, interval; speed texts, enabled or not); the remote commands and the
// now-playing information come with the media controls subsystem.
// Threading: main queue only; updateNowPlayingInfo from any thread.
class MPMediaUtilityViewModel {
 public:
  explicit MPMediaUtilityViewModel(
      const std::shared_ptr<MPMediaUtilityViewModelDelegate>& delegate);
  ~MPMediaUtilityViewModel();
  MPMediaUtilityViewModel(const MPMediaUtilityViewModel&) = delete;
  MPMediaUtilityViewModel& operator=(const MPMediaUtilityViewModel&) = delete;

  std::shared_ptr<MPMediaUtilityViewModelDelegate> delegate() const { return delegate_.lock(); }

  void setupRemoteCommands(const std::optional<Meta_PlayerConfigOptions>& playerConfig,
                           double defaultSkipInterval);
  void setupPlaybackRateCommand(
      const std::vector<std::shared_ptr<PlaybackSpeedOptionType>>& speedOptions, bool isEnabled);
  static void updateNowPlayingInfo(const std::optional<std::string>& title,
                                   const std::shared_ptr<platform::UIImage>& artwork,
                                   const std::vector<std::string>& posterURLs);
  static void updateNowPlayingPlayback(const std::shared_ptr<platform::AVPlayer>& player);

  const CallRecord& calls() const { return calls_; }
  // What the class-level operations received, across instances.
  static CallRecord& classCalls();

 private:
  std::weak_ptr<MPMediaUtilityViewModelDelegate> delegate_;
  CallRecord calls_;
};

}  // namespace orvu
