#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"

#include "OrvuFramework/Core/Lumeno.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"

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
PlayerViewController::applyCaptionSelection(const std::shared_ptr<ClosedCaption>& caption,
                                            const std::shared_ptr<OrvuAsset>& forAsset) {
  calls_.record("applyCaptionSelection(_:for:)");
  auto item = player ? player->currentItem() : nullptr;
  bool shown = forAsset && assetResource.lock() == forAsset;
  if (isViewLoaded() && playerControl && shown && item && subtitlesViewModel) {
    if (subtitlesViewModel->selectCaption(caption, item, false)) return {true, nullptr};
  }
  return {false, item};
}

void PlayerViewController::setup(const std::shared_ptr<platform::AVPlayerItem>&,
                                 const std::shared_ptr<platform::AVPlayer>& player,
                                 const std::shared_ptr<OrvuAsset>& asset,
                                 const std::optional<std::string>&,
                                 const std::shared_ptr<platform::UIImage>&,
                                 const std::shared_ptr<Clipping>& clipping) {
  calls_.record("setup(for:)");
  this->player = player;
  assetResource = asset;
  this->clipping = clipping;
}

void PlayerViewController::refreshForQualityChange(const std::shared_ptr<platform::AVPlayerItem>&) {
  calls_.record("refreshForQualityChange(_:)");
}

void PlayerViewController::showClipEndedOverlay() {
  calls_.record("showClipEndedOverlay()");
}

void PlayerViewController::showReplayOverlay(bool hideContinue) {
  calls_.record(hideContinue ? "showReplayOverlay(hideContinue: true)"
                             : "showReplayOverlay(hideContinue: false)");
}

}  // namespace orvu
