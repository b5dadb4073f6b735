#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"

#include "OrvuFramework/Core/Lumeno.hpp"

namespace orvu {

PlayerViewController::PlayerViewController() : isPipModeEnabled(Lumeno::enablePiPMode()) {}

bool PlayerViewController::isPresented() const {
  return parent() || presentingViewController() || navigationController();
}

void PlayerViewController::setupPictureInPicture() {
  calls_.record("setupPictureInPicture()");
}

void PlayerViewController::enterBackgroundMode() {
  calls_.record("enterBackgroundMode()");
}

void PlayerViewController::exitBackgroundMode() {
  calls_.record("exitBackgroundMode()");
}

std::pair<bool, std::shared_ptr<platform::AVPlayerItem>>
PlayerViewController::applyCaptionSelection(const std::shared_ptr<ClosedCaption>&,
                                            const std::shared_ptr<OrvuAsset>&) {
  calls_.record("applyCaptionSelection(_:for:)");
  return {false, nullptr};
}

void PlayerViewController::setup(const std::shared_ptr<platform::AVPlayerItem>&,
                                 const std::shared_ptr<platform::AVPlayer>&,
                                 const std::shared_ptr<OrvuAsset>& asset,
                                 const std::optional<std::string>&,
                                 const std::shared_ptr<platform::UIImage>&,
                                 const std::shared_ptr<Clipping>& clipping) {
  calls_.record("setup(for:)");
  assetResource = asset;
  this->clipping = clipping;
}

void PlayerViewController::refreshForQualityChange(const std::shared_ptr<platform::AVPlayerItem>&) {
  calls_.record("refreshForQualityChange(_:)");
}

void PlayerViewController::showClipEndedOverlay() {
  calls_.record("showClipEndedOverlay()");
}

void PlayerViewController::showReplayOverlay(bool) {
  calls_.record("showReplayOverlay(hideContinue:)");
}

}  // namespace orvu
