#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"

namespace orvu {

void PlayerViewController::rebuildAdaptationOptions(const std::shared_ptr<OrvuAsset>&,
                                                    const std::shared_ptr<Clipping>&) {}

void PlayerViewController::rebuildPlaybackSpeeds(const std::optional<Meta_PlayerConfigOptions>&) {}

void PlayerViewController::selectQualityOptions() {}

std::string PlayerViewController::speedLabelText(
    const std::vector<std::shared_ptr<PlaybackSpeedOptionType>>&) {
  return "1x";
}

}  // namespace orvu
