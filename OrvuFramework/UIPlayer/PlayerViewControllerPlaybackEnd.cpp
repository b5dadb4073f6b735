/*
 * Brings the player to its ended state, either when the item reports its end or when
 * checkStallAtEnd finds it stalled just past its duration. Both paths meet in handlePlaybackEnded,
 * which rewinds, pauses, puts the replay view in place of the continue button and tells the host.
 * Half a second later the play button returns, unless it is disabled.
 */
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace orvu {

namespace {

constexpr double kRestoreAfterEndDelay = 0.5;
// How far past the item's duration a stall still counts as the end.
constexpr double kStallAtEndTolerance = 0.5;
constexpr double kTimeControlObservationPause = 1.0;

}  // namespace

void PlayerViewController::playerItemDidPlayToEndTime() {
  handlePlaybackEnded();
}

void PlayerViewController::handlePlaybackEnded() {
  auto player = this->player();
  player->seek(platform::CMTime::zero());
  if (playerControl) {
    if (auto view = playerControl->replayView.lock()) view->setHidden(false);
    if (auto view = playerControl->continueButtonView.lock()) view->setHidden(true);
  }
  player->pause();
  if (playerControl) {
    if (auto button = playerControl->playBtn.lock()) button->setSelected(false);
  }
  auto weak = weakSelf();
  platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + kRestoreAfterEndDelay,
                                              [weak] {
                                                if (auto self = weak.lock())
                                                  self->restoreControlsAfterEnd();
                                              });
  tellHost(&OrvuPlayerViewControllerDelegate::playbackDidPlayToEndFor);
}

void PlayerViewController::restoreControlsAfterEnd() {
  showPlayButtonUnlessDisabled();
}

void PlayerViewController::checkStallAtEnd(double currentTime, double duration,
                                           bool isLikelyToKeepUp) {
  auto player = this->player();
  auto item = player->currentItem();
  if (!item) return;
  updateBufferingState(item, player);
  // With a duration of 60, a stall at 60.3 counts as the end, while 60 and 60.6 do not. The
  // negated comparisons make a NaN time or duration return here too.
  if (isLikelyToKeepUp || !(currentTime > duration) ||
      !(currentTime <= duration + kStallAtEndTolerance)) {
    return;
  }
  // The old observer goes before the rewind and pause below, so it does not see them; observation
  // resumes a second later.
  if (playerTimeStatusObserver) playerTimeStatusObserver->invalidate();
  showPlayButtonUnlessDisabled();
  handlePlaybackEnded();
  auto weak = weakSelf();
  platform::DispatchQueue::main()->asyncAfter(
      platform::DispatchTime::now() + kTimeControlObservationPause, [weak] {
        if (auto self = weak.lock()) self->observeTimeControlStatus();
      });
}

}  // namespace orvu
