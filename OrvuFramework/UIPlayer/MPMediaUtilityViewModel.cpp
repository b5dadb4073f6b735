#include "OrvuFramework/UIPlayer/MPMediaUtilityViewModel.hpp"

#include <sstream>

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

void MPMediaUtilityViewModel::setupRemoteCommands(
    const std::optional<Meta_PlayerConfigOptions>& playerConfig, double defaultSkipInterval) {
  std::ostringstream text;
  text << "setupRemoteCommands(playerConfig:defaultSkipInterval:) "
       << (playerConfig ? "config " : "none ") << defaultSkipInterval;
  calls_.record(text.str());
}

void MPMediaUtilityViewModel::setupPlaybackRateCommand(
    const std::vector<std::shared_ptr<PlaybackSpeedOptionType>>& speedOptions, bool isEnabled) {
  std::string text = "setupPlaybackRateCommand(speedOptions:isEnabled:) [";
  for (std::size_t i = 0; i < speedOptions.size(); ++i) {
    text += (i ? "," : "") + (speedOptions[i] ? speedOptions[i]->text() : std::string());
  }
  calls_.record(text + (isEnabled ? "] on" : "] off"));
}

void MPMediaUtilityViewModel::updateNowPlayingInfo(
    const std::optional<std::string>& title, const std::shared_ptr<platform::UIImage>& artwork,
    const std::vector<std::string>& posterURLs) {
  std::string text = "updateNowPlayingInfo(title:artwork:posterURLs:) " + title.value_or("-") +
                     (artwork ? " artwork [" : " no artwork [");
  for (std::size_t i = 0; i < posterURLs.size(); ++i) text += (i ? "," : "") + posterURLs[i];
  classCalls().record(text + "]");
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
