/*
 * Answers the taps and drags that the control overlay reports. Skips, slider releases and replays
 * of a clip meet in overlaySeek, which pauses the player and seeks; most answers also bring the
 * controls back and tell the host. Positions come in two scales: seeks use seconds in the whole
 * item, while the slider and labels count from the clip's start when a clip is enforced. A clip
 * with clipped() true limits skipping, whereas one without it is dropped as soon as the user moves
 * outside it.
 */
#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/Utils/UIViewControllerExtension.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/AVKit/AVPictureInPictureController.hpp"

namespace orvu {

using platform::CMTime;

namespace {

// A missing bound becomes 0, the start of the item.
double secondsOrZero(const std::optional<CMTime>& time) {
  return time ? time->seconds() : 0.0;
}

bool isClipped(const std::shared_ptr<Clipping>& clipping) {
  return clipping && clipping->clipped().value_or(false);
}

void setHidden(const std::weak_ptr<platform::UIView>& view, bool hidden) {
  if (auto shown = view.lock()) shown->setHidden(hidden);
}

}  // namespace

void PlayerViewController::showControls(bool keep) {
  if (playerControl) playerControl->setControlsVisible(true, keep);
}

void PlayerViewController::overlaySeek(double to) {
  // Without a usable time nothing happens, and the player is not even paused.
  auto time = seekTimeInItem(to);
  if (!time) return;
  player()->pause();
  // Infinite tolerance on both sides lets AVPlayer land on a nearby frame that is quick to reach,
  // so the final position can differ from the one asked for.
  player()->seek(*time, CMTime::positiveInfinity(), CMTime::positiveInfinity(),
                 seekCompletion(nullptr, *time, true));
  if (playerControl) playerControl->updateTimerText(std::nullopt, std::nullopt, clipping_);
}

void PlayerViewController::controlsViewDidTapPlayPause(platform::UIButton& button) {
  // A selected button means playing, so this tap pauses.
  if (button.isSelected()) {
    player()->pause();
    if (playerControl) {
      if (auto play = playerControl->playBtn.lock()) play->setSelected(false);
    }
    tellHost(&OrvuPlayerViewControllerDelegate::didTapPauseFor);
  } else {
    resumeAtSelectedRate();
    tellHost(&OrvuPlayerViewControllerDelegate::didTapPlayFor);
  }
  showControls();
}

void PlayerViewController::controlsViewDidTapForward() {
  skip(true);
}

void PlayerViewController::controlsViewDidTapBackward() {
  skip(false);
}

void PlayerViewController::skip(bool forward) {
  const auto config = playerConfig();
  // Without a configuration both directions are allowed and the default step applies.
  if (config && !(forward ? (*config)->showForward : (*config)->showBackward)) return;

  auto player = this->player();
  // Quick taps add up because an unfinished seek's target is the starting point. At 100 s with a
  // step of 10, two taps give 110 and then 120, even if the player has not yet reached 110.
  const double start = pendingSeekTime ? *pendingSeekTime : player->currentTime().seconds();
  const double step =
      config ? static_cast<double>((*config)->skipDuration) : defaultSeekDurationConstant;
  const double target = forward ? start + step : start - step;

  const auto clip = clipping_;
  const double clipStart = clip ? secondsOrZero(clip->clipStart()) : 0.0;
  const double clipEnd = clip ? secondsOrZero(clip->clipEnd()) : 0.0;
  // For an enforced clip from 30 to 90 s, a forward skip from 80 lands on 90 and is ignored, as
  // the end is excluded. A backward skip from 40 to 30 is allowed, but one from 35 to 25 is not.
  if (isClipped(clip)) {
    if (forward ? target >= clipEnd : target < clipStart) return;
  } else if (forward ? target > clipEnd : target < clipStart) {
    // Leaving a window that is not enforced ends it for the manager too.
    AssetPlaybackManager::shared()->clippingsConfig = nullptr;
    resetClipping();
  }

  showControls();
  overlaySeek(target);
  pendingSeekTime = target;
  tellHost(forward ? &OrvuPlayerViewControllerDelegate::didTapForwardFor
                   : &OrvuPlayerViewControllerDelegate::didTapBackwardFor);

  auto item = player->currentItem();
  const double duration = item ? item->duration().seconds() : 0.0;
  double value = target;
  double maximum = duration;
  // clipping_ is read again because the branch above may have cleared it. In a clip from 30 to 90
  // s, target 50 shows as 20 of 60. Going backward in a clip with no end, the item's duration
  // stays the maximum.
  if (isClipped(clipping_)) {
    value = target - clipStart;
    if (forward || clip->clipEnd()) maximum = clipEnd - clipStart;
  }
  updateTimeLabels(value, maximum);
  if (playerControl) {
    playerControl->updateProgress(static_cast<float>(value), static_cast<float>(maximum));
  }
}

// Both bounds belong to the clip: with 30 to 90 s, target 90 keeps it and 91 drops it. An enforced
// clip is left alone.
void PlayerViewController::resetClippingOutside(double target) {
  const auto clip = clipping_;
  if (!clip || clip->clipped().value_or(false)) return;
  if (target > secondsOrZero(clip->clipEnd()) || target < secondsOrZero(clip->clipStart())) {
    resetClipping();
  }
}

void PlayerViewController::setScrubbingViewShown(bool shown) {
  if (!playerControl || !playerControl->isScrubbingViewEnabled) return;
  setHidden(playerControl->scrubbingPlayerView, !shown);
}

void PlayerViewController::controlsViewDidBeginScrubbing() {
  showControls();
  setScrubbingViewShown(true);
  if (playerControl && playerControl->isScrubbingViewEnabled) showControls(true);
  player()->pause();
}

// Dragging changes the labels and keeps the controls up; the main player does not seek until
// release.
void PlayerViewController::controlsViewDidScrub(double value, double maximum) {
  showControls(true);
  updateTimeLabels(value, maximum);
}

void PlayerViewController::controlsViewDidEndScrubbing(double value, double maximum) {
  double target = value;
  // The slider counts from the clip's start: value 20 in a clip starting at 30 s means 50 s in the
  // item. The labels below still get the unshifted value.
  if (isClipped(clipping_)) {
    if (auto start = clipping_->clipStart()) target += start->seconds();
  }
  resetClippingOutside(target);
  updateTimeLabels(value, maximum);
  setScrubbingViewShown(false);
  seekFromSlider(target);
}

// Expects seconds in the item, so a caller with a clip-relative value has to add the clip's start
// first.
void PlayerViewController::seekFromSlider(double to) {
  resetClippingOutside(to);
  showControls();
  overlaySeek(to);
  scrubbingPlayer()->play();
  tellHost([to](auto& host, const auto& id) { return host.didSeekFor(id, to); });
}

void PlayerViewController::controlsViewDidTapContinue() {
  AssetPlaybackManager::shared()->clippingsConfig = nullptr;
  // Called separately because resetClipping returns early, leaving the clip in place, when the
  // view or the controls are missing.
  setClipping(nullptr);
  resetClipping();
  if (playerControl) setHidden(playerControl->replayView, true);
  resumeAtSelectedRate();
}

void PlayerViewController::controlsViewDidTapReplay() {
  if (playerControl) {
    setHidden(playerControl->replayView, true);
    setHidden(playerControl->continueButtonView, false);
  }
  if (!clipping_) {
    // Without a clip, replay starts from the beginning of the item. With one, even if not
    // enforced, it seeks to the clip's start through overlaySeek.
    player()->seek(CMTime::zero());
    resumeAtSelectedRate();
    return;
  }
  showControls();
  overlaySeek(secondsOrZero(clipping_->clipStart()));
}

void PlayerViewController::controlsViewDidTapClose(platform::UIButton& button) {
  // Inside a parent, a button with tag 1 leaves fullscreen and keeps the player; any other case
  // closes it.
  if (button.tag() == 1 && (parent() || parentCtrl)) {
    exitFullscreen();
    if (playerControl) setHidden(playerControl->replayView, true);
    return;
  }
  closePlayer();
}

void PlayerViewController::controlsViewDidTapFullScreen() {
  // A current parent means the player is embedded, so it goes fullscreen. With just parentCtrl
  // left it goes back, and with neither the tap does nothing.
  if (auto parent = this->parent()) {
    parent->setDefinesPresentationContext(true);
    enterFullscreen();
  } else if (parentCtrl) {
    exitFullscreen();
  }
}

void PlayerViewController::controlsViewDidTapPip() {
  if (!isPipModeEnabled) return;
  showControls();
  // The host hears of the tap even when there is no controller to toggle.
  if (pipController) {
    if (pipController->isPictureInPictureActive()) {
      pipController->stopPictureInPicture();
    } else {
      pipController->startPictureInPicture();
    }
  }
  tellHost(&OrvuPlayerViewControllerDelegate::didTapPipFor);
}

void PlayerViewController::controlsViewWillPresentAirPlayRoutes() {
  tellHost(&OrvuPlayerViewControllerDelegate::didTapAirplayFor);
}

std::shared_ptr<SelectableOptionsController> PlayerViewController::presentOptionSheet(
    std::vector<std::shared_ptr<SelectableOptionObject>> rows) {
  auto sheet = instantiateFromNib<SelectableOptionsController>();
  // The rows are set before view() is called, because that call loads the sheet's view. The clear
  // background and overCurrentContext leave the player visible behind it.
  sheet->dataSource = std::move(rows);
  sheet->setModalPresentationStyle(platform::UIModalPresentationStyle::overCurrentContext);
  sheet->view()->setBackgroundColor(platform::UIColor::clear());
  present(sheet, true);
  return sheet;
}

// The sheet keeps its completion, so the completion holds the sheet weakly:
// while a row can be chosen the sheet is presented and alive.
void PlayerViewController::controlsViewDidTapQuality(PlayerControlsView& controls) {
  auto sheet =
      presentOptionSheet({availableAdaptationOptions.begin(), availableAdaptationOptions.end()});
  // Attaching the completion after presenting is in time: no tap is delivered until control
  // returns to the main run loop.
  sheet->optionSelectionCompletion = [weak = weakSelf(), weakSheet = std::weak_ptr(sheet)](
                                         const std::shared_ptr<SelectableOptionObject>& row) {
    if (auto me = weak.lock()) me->handleQualitySelection(row, weakSheet.lock());
  };
  controls.setControlsVisible(true, false);
}

void PlayerViewController::controlsViewDidTapPlaybackRate(PlayerControlsView& controls) {
  auto sheet = presentOptionSheet({availablePlaybackSpeeds.begin(), availablePlaybackSpeeds.end()});
  // The completion holds the overlay strongly, so its rate label can still be updated when a row
  // is chosen.
  auto overlay = std::static_pointer_cast<PlayerControlsView>(controls.shared_from_this());
  sheet->optionSelectionCompletion = [weak = weakSelf(), weakSheet = std::weak_ptr(sheet),
                                      overlay](const std::shared_ptr<SelectableOptionObject>& row) {
    if (auto me = weak.lock()) me->handleSpeedSelection(row, overlay, weakSheet.lock());
  };
  controls.setControlsVisible(true, false);
}

void PlayerViewController::controlsViewDidTapCaptions() {
  showControls();
  auto item = player()->currentItem();
  if (item && subtitlesViewModel) {
    subtitlesViewModel->presentCaptionOptions(item, shared_from_this(), nullptr);
  }
}

void PlayerViewController::controlsViewDidTapCaptionSearch(PlayerControlsView& controls) {
  controls.setControlsVisible(true, false);
  auto player = this->player();
  if (!player->currentItem()) return;
  // Must be read before pause(), which sets the rate to 0; the completion needs to know whether to
  // resume.
  const bool wasPlaying = player->rate() > 0;
  player->pause();
  scrubbingPlayer()->pause();
  if (subtitlesViewModel) {
    subtitlesViewModel->presentCaptionSearch(shared_from_this(), [weak = weakSelf(), wasPlaying] {
      if (auto me = weak.lock()) me->resumeAfterCaptionSearch(wasPlaying);
    });
  }
  TallyoTrackingManager::shared()->setCaptionSearchLevel(TallyoCaptionSearchLevel::click);
}

void PlayerViewController::controlsViewDidTapChapters() {
  showControls();
  if (chaptersViewModel) chaptersViewModel->presentChapters(shared_from_this());
}

void PlayerViewController::controlsViewDidTapSettings() {
  showControls();
  presentSettingsSheet();
}

}  // namespace orvu
