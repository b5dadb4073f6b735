#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"

namespace orvu {

// The preparation for an item and the overlays around it come with the
// item-preparation part of the screen; until then they record their calls.

void PlayerViewController::setupPictureInPicture() {
  calls_.record("setupPictureInPicture()");
}

std::pair<bool, std::shared_ptr<platform::AVPlayerItem>>
PlayerViewController::applyCaptionSelection(const std::shared_ptr<ClosedCaption>& caption,
                                            const std::shared_ptr<OrvuAsset>& forAsset) {
  calls_.record("applyCaptionSelection(_:for:)");
  auto item = player_ ? player_->currentItem() : nullptr;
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
  setPlayer(player);
  assetResource = asset;
  setClipping(clipping);
}

void PlayerViewController::configureControls() {}

void PlayerViewController::prepareChaptersAndNowPlaying(const std::shared_ptr<OrvuAsset>&,
                                                        const std::optional<std::string>&,
                                                        const std::shared_ptr<platform::UIImage>&,
                                                        const std::shared_ptr<Clipping>&) {}

void PlayerViewController::setupCaptions(const std::shared_ptr<platform::AVPlayerItem>&) {}

void PlayerViewController::installWaterMark() {}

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
