/*
 * Carries out what the user decides on the player screen: closing it, picking a quality or a
 * speed, and showing or clearing the replay and clip overlays. closePlayer leaves the screen
 * first, then stores a resume position and schedules the removal of the item it found. The two
 * selection handlers take a row from an option sheet, act on it if it has the expected type, and
 * close the sheet either way. The overlay methods share playerControl and clipping_, and their
 * entry points do nothing until the view is loaded and the controls exist.
 */
#include <cmath>
#include <nlohmann/json.hpp>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/Utils/UIViewControllerExtension.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/UIKit/UINavigationController.hpp"

namespace orvu {

namespace {

// Closing empties the player this much later, unless another item came.
constexpr double kItemRemovalDelay = 0.5;
// A position closer than this to either end is not worth resuming from.
constexpr double kResumeMargin = 60.0;

}  // namespace

// Needs playerControl to be set, which the callers here check first. The views are held weakly, so
// one that is already gone is skipped.
void PlayerViewController::showReplayView(bool hideContinue) {
  if (auto view = playerControl->replayView.lock()) view->setHidden(false);
  if (auto view = playerControl->continueButtonView.lock()) view->setHidden(hideContinue);
}

void PlayerViewController::showClipEndedOverlay() {
  if (!isViewLoaded() || !playerControl || !clipping_) return;
  // An unset clipped() counts as false: a clip that merely marks a range does not raise this
  // overlay.
  if (!clipping_->clipped().value_or(false)) return;
  showReplayView(true);
}

void PlayerViewController::showReplayOverlay(bool hideContinue) {
  if (!isViewLoaded() || !playerControl) return;
  showReplayView(hideContinue);
}

// Drops the controller's clip and hides both markers. AssetPlaybackManager's clippingsConfig is
// not touched, so a caller that wants the clip gone there as well clears it separately.
void PlayerViewController::resetClipping() {
  if (!isViewLoaded() || !playerControl) return;
  setClipping(nullptr);
  if (auto view = playerControl->endClippingView.lock()) view->setHidden(true);
  if (auto view = playerControl->startClippingView.lock()) view->setHidden(true);
}

void PlayerViewController::closePlayer() {
  auto player = this->player();
  player->pause();
  if (playerControl) {
    if (auto button = playerControl->playBtn.lock()) button->setSelected(false);
  }
  // This strong reference also keeps the controller alive while the host or UIKit removes it,
  // because the rest of the method still uses its members.
  auto self = std::static_pointer_cast<PlayerViewController>(shared_from_this());
  auto host = delegate.lock();
  // A host that returns true has taken the screen down itself. Without a host, or on false, the
  // screen is popped from its navigation stack or, outside one, dismissed.
  if (!host || !host->didClosePlayerWithController(self)) {
    if (auto navigation = navigationController()) {
      navigation->popViewController(true);
    } else {
      dismiss(true);
    }
  }
  auto item = player->currentItem();
  auto asset = assetResource.lock();
  mediaUtilityViewModel = nullptr;
  // With nothing loaded there is no position to store, and neither the host's didTapCloseFor nor
  // the telemetry event is sent.
  if (!item) {
    schedulePlayerItemRemoval(nullptr);
    return;
  }
  // For an item of 3600 s, position 1800 is stored. Position 30 fails the second test and 3570 the
  // first, being 30 s from the end, so the asset keeps its earlier resume time.
  double duration = item->duration().seconds();
  auto now = item->currentTime();
  double current = now.seconds();
  // NaN fails both comparisons: an unknown length keeps the old position.
  if (std::fabs(duration - current) > kResumeMargin && current > kResumeMargin && asset) {
    asset->setPlaybackResumeTime(now);
  }
  tellHost(&OrvuPlayerViewControllerDelegate::didTapCloseFor);
  TallyoTrackingManager::shared()->trackEvent(TallyoPlayerEvent::fullScreenExit);
  schedulePlayerItemRemoval(item);
}

// The block holds the item strongly, so a newer item cannot reuse its address and be mistaken for
// it in the comparison. The controller is held weakly and may be gone by then.
void PlayerViewController::schedulePlayerItemRemoval(
    const std::shared_ptr<platform::AVPlayerItem>& item) {
  auto weak = weakSelf();
  platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + kItemRemovalDelay,
                                              [weak, item] {
                                                auto self = weak.lock();
                                                if (!self) return;
                                                auto player = self->player();
                                                // A playback started meanwhile keeps its item.
                                                if (player->currentItem() == item)
                                                  player->replaceCurrentItem(nullptr);
                                              });
}

void PlayerViewController::handleQualitySelection(
    const std::shared_ptr<SelectableOptionObject>& option,
    const std::shared_ptr<SelectableOptionsController>& sheet) {
  if (auto row = std::dynamic_pointer_cast<AdaptationOptionType>(option)) {
    auto asset = assetResource.lock();
    const auto& quality = row->quality();
    // An empty quality is the automatic choice. The host is told of the selection even if the
    // asset no longer exists.
    if (!quality) {
      if (asset) asset->enableAutoAdaptation();
    } else if (asset) {
      asset->enableManualAdaptation(quality);
    }
    tellHost(
        [&quality](auto& host, const auto& id) { return host.didSetAdaptationFor(id, quality); });
  }
  if (sheet) orvu::dismiss(sheet, kSheetDismissDelay, true);
}

void PlayerViewController::handleSpeedSelection(
    const std::shared_ptr<SelectableOptionObject>& option,
    const std::shared_ptr<PlayerControlsView>& controls,
    const std::shared_ptr<SelectableOptionsController>& sheet) {
  if (auto row = std::dynamic_pointer_cast<PlaybackSpeedOptionType>(option)) {
    // The change below is this handler's own: the rate handler hears it
    // once, through the new observation.
    if (playerRateObserver) playerRateObserver->invalidate();
    playerRateObserver.reset();
    float rate = row->rate();
    // A nonzero rate starts an AVPlayer, so this is more than a setting. The scrubbing player gets
    // the same rate to stay in step.
    player()->setRate(rate);
    scrubbingPlayer()->setRate(rate);
    // A choice made while paused starts playback: the button shows it.
    if (playerControl && player()->rate() != 0) {
      if (auto button = playerControl->playBtn.lock()) button->setSelected(true);
    }
    AssetListManager::shared()->saveConservedSpeed(row);
    if (controls) {
      controls->setPlaybackRateText(speedLabelText(*row), availablePlaybackSpeeds.size() >= 2);
    }
    // Observation must return after the rate is set; otherwise later rate changes would go
    // unheard.
    observePlayerRate();
    tellHost([rate](auto& host, const auto& id) { return host.didChangePlayerRateFor(id, rate); });
    TallyoTrackingManager::shared()->trackEvent(TallyoPlayerEvent::rateChange,
                                                nlohmann::json{{"rate", rate}});
  }
  if (sheet) orvu::dismiss(sheet, kSheetDismissDelay, true);
}

}  // namespace orvu
