#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"

namespace orvu {

std::vector<CollapseInSettingsItem> PlayerViewController::settingsItems() {
  return {};
}

std::optional<std::string> PlayerViewController::currentValueText(Meta_CollapseSettings) {
  return std::nullopt;
}

void PlayerViewController::presentSettingsSheet() {}

void PlayerViewController::handleSettingsSelection(Meta_CollapseSettings) {}

void PlayerViewController::openSetting(Meta_CollapseSettings, bool) {}

}  // namespace orvu
