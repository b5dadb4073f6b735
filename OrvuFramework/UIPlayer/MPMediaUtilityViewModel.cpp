#include "OrvuFramework/UIPlayer/MPMediaUtilityViewModel.hpp"

#include "Platform/Dispatch/PerLaunch.hpp"

namespace orvu {

MPMediaUtilityViewModel::MPMediaUtilityViewModel(
    const std::shared_ptr<MPMediaUtilityViewModelDelegate>& delegate)
    : delegate_(delegate) {
  calls_.record("init(delegate:)");
}

MPMediaUtilityViewModel::~MPMediaUtilityViewModel() {
  classCalls().record("release");
}

void MPMediaUtilityViewModel::setupRemoteCommands(const std::optional<Meta_PlayerConfigOptions>&,
                                                  double) {
  calls_.record("setupRemoteCommands(playerConfig:defaultSkipInterval:)");
}

void MPMediaUtilityViewModel::setupPlaybackRateCommand(
    const std::vector<std::shared_ptr<PlaybackSpeedOptionType>>&, bool) {
  calls_.record("setupPlaybackRateCommand(speedOptions:isEnabled:)");
}

void MPMediaUtilityViewModel::updateNowPlayingInfo(const std::optional<std::string>&,
                                                   const std::shared_ptr<platform::UIImage>&,
                                                   const std::vector<std::string>&) {
  classCalls().record("updateNowPlayingInfo(title:artwork:posterURLs:)");
}

void MPMediaUtilityViewModel::updateNowPlayingPlayback(const std::shared_ptr<platform::AVPlayer>&) {
  classCalls().record("updateNowPlayingPlayback(player:)");
}

CallRecord& MPMediaUtilityViewModel::classCalls() {
  static auto* calls = new platform::PerLaunch<std::shared_ptr<CallRecord>>(
      [] { return std::make_shared<CallRecord>(); });
  return *calls->get();
}

}  // namespace orvu
