#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace orvu {

namespace {

// Seconds of the remote skip commands when the configuration gives none.
constexpr double kDefaultSkipInterval = 10.0;

}  // namespace

std::pair<bool, std::shared_ptr<platform::AVPlayerItem>>
PlayerViewController::applyCaptionSelection(const std::shared_ptr<ClosedCaption>& caption,
                                            const std::shared_ptr<OrvuAsset>& forAsset) {
  auto item = player_ ? player_->currentItem() : nullptr;
  bool shown = forAsset && assetResource.lock() == forAsset;
  if (isViewLoaded() && playerControl && shown && item && subtitlesViewModel) {
    if (subtitlesViewModel->selectCaption(caption, item, false)) return {true, nullptr};
  }
  return {false, item};
}

void PlayerViewController::setup(const std::shared_ptr<platform::AVPlayerItem>& forItem,
                                 const std::shared_ptr<platform::AVPlayer>& player,
                                 const std::shared_ptr<OrvuAsset>& asset,
                                 const std::optional<std::string>& appName,
                                 const std::shared_ptr<platform::UIImage>& artwork,
                                 const std::shared_ptr<Clipping>& clipping) {
  setClipping(clipping);
  setPlayer(player);
  if (playerLayer_) playerLayer_->setPlayer(player);
  assetResource = asset;
  configureControls();
  rebuildAdaptationOptions(asset, clipping);
  auto config = asset ? asset->playerConfig() : std::nullopt;
  rebuildPlaybackSpeeds(config);
  bool speedsEnabled = availablePlaybackSpeeds.size() > 1;
  if (isViewLoaded() && playerControl) {
    removeEndOfItemObserver();
    removePeriodicTimeObserver();
    addPlayerItemObservers(forItem);
    applyConfiguredThemeColor();
    playerControl->setPlaybackRateText(speedLabelText(availablePlaybackSpeeds), speedsEnabled);
    if (auto view = playerControl->errorMessageView.lock()) view->setHidden(true);
    if (auto view = playerControl->replayView.lock()) view->setHidden(true);
    if (auto view = playerControl->continueButtonView.lock()) view->setHidden(false);
  }
  // Cleared here, on the main queue, so that the work item never clears a
  // caption model that a ready item built before it ran.
  chaptersViewModel = nullptr;
  subtitlesViewModel = nullptr;
  // The bridge first: releasing the last one clears the now-playing
  // information, which must not happen after the work item published it.
  mediaUtilityViewModel = std::make_shared<MPMediaUtilityViewModel>(
      std::static_pointer_cast<PlayerViewController>(shared_from_this()));
  mediaUtilityViewModel->setupRemoteCommands(config, kDefaultSkipInterval);
  mediaUtilityViewModel->setupPlaybackRateCommand(availablePlaybackSpeeds, speedsEnabled);
  auto preparation = ++*preparation_;
  // Closing releases the bridge, which keeps this work off the lock screen.
  platform::DispatchQueue::global(platform::DispatchQueue::QoS::background)
      ->async([asset, appName, artwork, clipping, screen = weakSelf(),
               preparations = std::shared_ptr<const std::atomic<std::uint64_t>>(preparation_),
               preparation, nowPlaying = mediaUtilityViewModel->publisher()] {
        prepareChaptersAndNowPlaying(asset, appName, artwork, clipping, screen, preparations,
                                     preparation, nowPlaying);
      });
}

void PlayerViewController::refreshForQualityChange(
    const std::shared_ptr<platform::AVPlayerItem>& item) {
  if (!isViewLoaded() || !playerControl) return;
  removeEndOfItemObserver();
  removePeriodicTimeObserver();
  addPlayerItemObservers(item);
  selectQualityOptions();
}

}  // namespace orvu
