/*
 * Follows a player item from its first status report to its end and keeps the overlay, the host
 * and the now-playing information in step with it. addPlayerItemObservers queues
 * observePlayerItem, whose status observation leads through playerItemStatusChanged to
 * handleReadyItem, and that starts the periodic time observer and the rate observation. Callbacks
 * hold the controller weakly and touch its state on the main queue; timeControlStatusChanged alone
 * starts on the thread of the change and passes on plain values. The overlay can arrive after the
 * item is ready, so readyWithoutOverlay_ remembers the item until applyReadyStepsToNewOverlay can
 * catch up.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/OrvuErrorDefined.hpp"
#include "OrvuFramework/Core/Utilities.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace orvu {

using platform::AVPlayer;
using platform::AVPlayerItem;
using platform::CMTime;
using platform::DispatchQueue;

namespace {

// Seconds between two runs of handlePeriodicTime; addPeriodicTimeObserver converts it to the
// timescale of the item's duration.
constexpr double kPeriodicInterval = 0.5;
// A buffer holding more than this many seconds is not stalling.
constexpr double kBufferedEnough = 3.0;

// Runs `work` on the main queue: at once when already there. Observers run on
// the thread that made the change, and the work changes the overlay and the
// players.
void onMain(std::function<void()> work) {
  // On the main thread the work has finished when onMain returns. From another thread it runs
  // later, so callers pass weak pointers and look their objects up again inside the work.
  if (DispatchQueue::isMainThread()) {
    work();
  } else {
    DispatchQueue::main()->async(std::move(work));
  }
}

// Start and end of a clipped window; none when the window is not clipped or
// has no end.
std::optional<std::pair<double, double>> clipWindow(const std::shared_ptr<Clipping>& clipping) {
  // An unset clipped flag counts as not clipped.
  if (!clipping || !clipping->clipped().value_or(false)) return std::nullopt;
  auto end = clipping->clipEnd();
  if (!end) return std::nullopt;
  auto start = clipping->clipStart();
  // A missing start counts as 0, so a clip that only has its end at 30 gives the window 0 to 30.
  return std::pair{start ? start->seconds() : 0.0, end->seconds()};
}

void setSelected(const std::shared_ptr<PlayerControlsView>& overlay, bool selected) {
  if (!overlay) return;
  if (auto button = overlay->playBtn.lock()) button->setSelected(selected);
}

}  // namespace

// Dropping the token makes a second call do nothing, so callers need not know whether an observer
// is installed.
void PlayerViewController::removePeriodicTimeObserver() {
  if (!playerObserver) return;
  if (player_) player_->removeTimeObserver(playerObserver);
  playerObserver = nullptr;
}

void PlayerViewController::removeEndOfItemObserver() {
  if (!endOfItemObserver_) return;
  platform::NotificationCenter::defaultCenter()->removeObserver(endOfItemObserver_);
  endOfItemObserver_ = nullptr;
}

// Drops the time control and buffer observations of the previous item even when the new item is
// null, so a null item only ends those two. The status observation is replaced later, in
// observePlayerItem.
void PlayerViewController::addPlayerItemObservers(const std::shared_ptr<AVPlayerItem>& item) {
  playerTimeStatusObserver.reset();
  playerItemBufferObserver.reset();
  if (!item) return;
  auto weak = weakSelf();
  std::weak_ptr<AVPlayerItem> weakItem = item;
  // The status observation starts in a later turn of the main queue. Holding the item weakly means
  // that an item released by then is not observed at all.
  DispatchQueue::main()->async([weak, weakItem] {
    auto self = weak.lock();
    auto observed = weakItem.lock();
    if (self && observed) self->observePlayerItem(observed);
  });
  playerItemBufferObserver =
      item->observeIsPlaybackBufferEmpty({.newValue = true}, [weak, weakItem](const auto&) {
        onMain([weak, weakItem] {
          auto self = weak.lock();
          auto observed = weakItem.lock();
          if (self && observed) self->playbackBufferEmptyChanged(observed);
        });
      });
}

// statusItem_ names the one item whose status still counts. playerItemStatusChanged compares
// against it, which is how late deliveries for an earlier item are dropped.
void PlayerViewController::observePlayerItem(const std::shared_ptr<AVPlayerItem>& item) {
  statusItem_ = item;
  auto weak = weakSelf();
  std::weak_ptr<AVPlayerItem> weakItem = item;
  // The initial delivery comes from inside observe(), before the token is
  // kept: it is queued, so that the ready handling finds its observation.
  auto installing = std::make_shared<std::atomic<bool>>(true);
  playerItemObserver =
      item->observeStatus({.initial = true, .newValue = true, .oldValue = true},
                          [weak, weakItem, installing](const auto& change) {
                            auto work = [weak, weakItem, status = change.newValue] {
                              auto self = weak.lock();
                              auto observed = weakItem.lock();
                              if (self && observed) self->playerItemStatusChanged(observed, status);
                            };
                            if (installing->load()) {
                              DispatchQueue::main()->async(std::move(work));
                            } else {
                              onMain(std::move(work));
                            }
                          });
  // The token is stored by now, so later changes that arrive on the main thread can be handled at
  // once.
  installing->store(false);
  observeTimeControlStatus();
  if (endOfItemObserver_) removeEndOfItemObserver();
  // Passing the item as the notification's object limits the observation to this item; the end of
  // another item does not reach playerItemDidPlayToEndTime.
  endOfItemObserver_ = platform::NotificationCenter::defaultCenter()->addObserver(
      platform::AVPlayerItemDidPlayToEndTimeNotification, item, nullptr,
      [weak](const platform::Notification&) {
        onMain([weak] {
          if (auto self = weak.lock()) self->playerItemDidPlayToEndTime();
        });
      });
}

void PlayerViewController::observeTimeControlStatus() {
  auto weak = weakSelf();
  std::weak_ptr<AVPlayer> weakPlayer = player();
  // Runs on the thread of the change: reads only the player it was given.
  playerTimeStatusObserver =
      player()->observeTimeControlStatus({.newValue = true}, [weak, weakPlayer](const auto&) {
        auto self = weak.lock();
        auto player = weakPlayer.lock();
        if (self && player) self->timeControlStatusChanged(player);
      });
}

void PlayerViewController::playerItemStatusChanged(const std::shared_ptr<AVPlayerItem>& item,
                                                   std::optional<AVPlayerItem::Status> status) {
  // Queued deliveries of an observation that was replaced or has ended, and
  // items already handled, do nothing.
  if (statusItem_.lock() != item || !playerItemObserver || !playerItemObserver->isValid()) return;
  if (readyItem_.lock() == item) return;
  // The status carried by the change comes first; a change without a value falls back to what the
  // item reports now.
  if (status.value_or(item->status()) != AVPlayerItem::Status::readyToPlay) return;
  // Recorded before the handling, so that another ready delivery for the same item cannot repeat
  // the set-up.
  readyItem_ = item;
  handleReadyItem(item);
}

void PlayerViewController::handleReadyItem(const std::shared_ptr<AVPlayerItem>& item) {
  // A host may load the view, and so start the observers, before it shows
  // the screen: the overlay then gets these steps when it arrives.
  readyWithoutOverlay_ = playerControl ? std::weak_ptr<AVPlayerItem>() : item;
  auto asset = assetResource.lock();
  auto current = player()->currentItem();
  // Without a current item the duration is invalid, which leads to the error branch below.
  CMTime duration = current ? current->asset()->duration() : CMTime::invalid();
  if (current && duration.isNumeric()) {
    updateTimeLabels(item->currentTime().seconds(), duration.seconds());
    setSelected(playerControl, false);
    float maximum = static_cast<float>(duration.seconds());
    // An unset isQualityChanged does not equal false, so the clip start is moved only when the
    // flag is explicitly false. The autoplay test further down treats unset as false instead.
    if (clipping_ && clipping_->clipEnd() && clipping_->clipped().value_or(false) && asset &&
        asset->isQualityChanged() == false) {
      // The clip now starts where the item stands, kept in tenths of a second: a position of 12.34
      // is stored as 12.3. With the clip's end at 42.3 the progress maximum becomes 30.
      clipping_->setClipStart(platform::CMTimeMakeWithSeconds(item->currentTime().seconds(), 10));
      // The condition above has established a clipped window with an end, so clipWindow has a
      // value here.
      auto window = clipWindow(clipping_);
      maximum = static_cast<float>(window->second - window->first);
    }
    if (playerControl) {
      playerControl->updateProgress(0, maximum);
      playerControl->isChaptersEnabled =
          chaptersViewModel && chaptersViewModel->isChaptersEnabled();
      playerControl->updateChaptersButtons();
      playerControl->setControlsVisible(true, false);
    }
    // The numeric duration checked above is also what the observer needs to derive its interval.
    addPeriodicTimeObserver(item);
  } else if (isViewLoaded() && playerControl) {
    OrvuErrorDefined error = OrvuErrorDefined::mediaPlaybackError;
    playerControl->showErrorMessage("Error " + std::to_string(error.code()) + ": " +
                                    error.errorDescription());
  }

  // With autoplay off a ready item stays paused, except after a quality change, where playback
  // goes on with the new item.
  if (!Lumeno::enableAutoPlay() && !(asset && asset->isQualityChanged().value_or(false))) {
    player()->pause();
    setSelected(playerControl, false);
  } else {
    // Progress counts from the start of the clip: at position 15 in a window from 10 to 40 it
    // shows 5 of 30.
    if (auto window = clipWindow(clipping_); window && playerControl) {
      playerControl->updateProgress(
          static_cast<float>(item->currentTime().seconds() - window->first),
          static_cast<float>(window->second - window->first));
    }
    resumeAtSelectedRate();
    // The rate is read back from the player, and rows are matched exactly; if none has that rate,
    // none stays selected.
    float rate = player()->rate();
    for (const auto& row : availablePlaybackSpeeds) row->setIsSelected(row->rate() == rate);
  }

  setupCaptions(item);
  installWaterMark();
  // Without an overlay the markers wait for it (applyReadyStepsToNewOverlay):
  // placing them now would drop the clip, and with it the clip's end.
  if (playerControl) updateClipMarkers();
  // From here on playerItemStatusChanged rejects queued status deliveries, because it tests
  // isValid. The caller has already checked that the token exists.
  playerItemObserver->invalidate();
  // Comes last because it calls playerRateChanged directly, which acts on the rate and the rows
  // settled above.
  observePlayerRate();
}

// Gives an overlay that arrived late the steps handleReadyItem could not apply. The remembered
// item is cleared first, so the steps run at most once for it, and nothing happens when the player
// has moved on to another item.
void PlayerViewController::applyReadyStepsToNewOverlay() {
  auto item = readyWithoutOverlay_.lock();
  readyWithoutOverlay_.reset();
  auto player = this->player();
  if (!item || !playerControl || player->currentItem() != item) return;
  CMTime duration = item->asset()->duration();
  if (duration.isNumeric()) {
    double now = item->currentTime().seconds();
    auto window = clipWindow(clipping_);
    // With a window from 10 to 40 and a position of 15, the label shows 5 and the progress 5 of
    // 30, while the total label keeps the duration of the whole item.
    double start = window ? window->first : 0;
    updateTimeLabels(now - start, duration.seconds());
    playerControl->updateProgress(
        static_cast<float>(now - start),
        static_cast<float>(window ? window->second - start : duration.seconds()));
    playerControl->isChaptersEnabled = chaptersViewModel && chaptersViewModel->isChaptersEnabled();
    playerControl->updateChaptersButtons();
    playerControl->setControlsVisible(true, false);
  }
  // Playback may have started or stopped before the overlay came, so the button follows the
  // player's actual rate.
  setSelected(playerControl, player->rate() != 0);
  playerControl->setPlaybackRateText(speedLabelText(availablePlaybackSpeeds),
                                     availablePlaybackSpeeds.size() > 1);
  updateBufferingState(item, player);
  installWaterMark();
  updateClipMarkers();
}

void PlayerViewController::observePlayerRate() {
  auto weak = weakSelf();
  // The reported value is ignored: playerRateChanged reads the rate again, so a queued run works
  // with the latest one.
  playerRateObserver = player()->observeRate({.newValue = true}, [weak](const auto&) {
    onMain([weak] {
      if (auto self = weak.lock()) self->playerRateChanged();
    });
  });
  // The initial delivery, once the token is kept.
  playerRateChanged();
}

// Reacts only when the buffer is no longer empty. A buffer that runs empty is picked up by
// handlePeriodicTime, which calls updateBufferingState as well.
void PlayerViewController::playbackBufferEmptyChanged(const std::shared_ptr<AVPlayerItem>& item) {
  if (!item->isPlaybackBufferEmpty()) updateBufferingState(item, player());
}

void PlayerViewController::updateBufferingState(const std::shared_ptr<AVPlayerItem>& item,
                                                const std::shared_ptr<AVPlayer>& player) {
  // An item that is not the player's current one shows as loading, since its buffer says nothing
  // about what is playing.
  auto current = player ? player->currentItem() : nullptr;
  if (!current || current != item) {
    if (playerControl) playerControl->setLoading(true);
    debugLog("++++ Buffering debug Message ++++ item not found returning");
    return;
  }
  auto reason = player->reasonForWaitingToPlay();
  bool evaluating = reason == platform::AVPlayerWaitingWhileEvaluatingBufferingRateReason;
  bool reasonAcceptable = !reason || evaluating;
  auto tracker = TallyoTrackingManager::shared();
  // Here the player itself says that it waits to avoid a stall, so the buffer is not examined.
  if (reason == platform::AVPlayerWaitingToMinimizeStallsReason) {
    if (playerControl) playerControl->setLoading(true);
    tracker->trackEvent(TallyoPlayerEvent::stalling,
                        nlohmann::json{{"reasonForWaitingToPlay", *reason}});
    debugLog("++++ Buffering debug Message ++++ isWaitingToPlay is true");
    return;
  }

  bool empty = item->isPlaybackBufferEmpty();
  bool full = item->isPlaybackBufferFull();
  auto ranges = item->loadedTimeRanges();
  double buffered =
      ranges.empty() ? 0 : ranges.front().start.seconds() + ranges.front().duration.seconds();
  bool buffering = false;
  // The negated comparison also counts a NaN, as a time that is not numeric can give, as not
  // buffered enough.
  if (empty && !full && !(buffered > kBufferedEnough)) {
    auto asset = assetResource.lock();
    // Only streamed assets can be buffering; without an asset the item is taken as streamed.
    bool streaming = !asset || asset->isStreaming();
    auto status = player->timeControlStatus();
    if (status == AVPlayer::TimeControlStatus::waitingToPlayAtSpecifiedRate) {
      buffering = streaming;
    } else {
      // A player that is not waiting counts as buffering unless the item is likely to keep up and
      // the player gives either no reason or the evaluating one.
      bool likely = item->isPlaybackLikelyToKeepUp() && reasonAcceptable;
      buffering = !likely && streaming;
    }
  }
  if (buffering) {
    // buffering becomes true only where full is false, hence the fixed isBufferFull value.
    tracker->trackEvent(
        TallyoPlayerEvent::stalling,
        nlohmann::json{{"isPlaybackLikelyToKeepUp", item->isPlaybackLikelyToKeepUp()},
                       {"isBufferEmpty", empty},
                       {"isBufferFull", false},
                       {"bufferedDuration", buffered},
                       {"isEvaluatingBuffering", evaluating},
                       {"reasonForWaitingToPlay", reason.value_or("Unknown")},
                       {"playerTimeCtrlStatus", static_cast<int>(player->timeControlStatus())}});
  }
  if (playerControl) playerControl->setLoading(buffering);
}

// Takes the values on the calling thread, so that checkStallAtEnd judges the moment of the change
// and not the later moment when the main queue runs it. Without an item the duration is 0 and
// likely is false.
void PlayerViewController::timeControlStatusChanged(const std::shared_ptr<AVPlayer>& player) {
  auto item = player->currentItem();
  bool likely = item && item->isPlaybackLikelyToKeepUp();
  double currentTime = player->currentTime().seconds();
  double duration = item ? item->asset()->duration().seconds() : 0;
  auto weak = weakSelf();
  DispatchQueue::main()->async([weak, currentTime, duration, likely] {
    if (auto self = weak.lock()) self->checkStallAtEnd(currentTime, duration, likely);
  });
}

// Snaps the player to the nearest offered speed and makes that row the selected and saved one.
// With rows 1, 1.5 and 2, a rate of 1.3 selects 1.5, and the player is then set to 1.5.
void PlayerViewController::playerRateChanged() {
  float rate = player()->rate();
  // A pause, or an empty list of speeds, is only reported to the host; the saved speed and the
  // selected row stay as they are.
  if (rate == 0 || availablePlaybackSpeeds.empty()) {
    tellHost([rate](auto& host, const auto& id) { return host.didChangePlayerRateFor(id, rate); });
    return;
  }
  // On a tie the earlier row wins, which is the slower one in the ascending order of
  // rebuildPlaybackSpeeds: 1.25 between 1 and 1.5 gives 1.
  auto nearest =
      *std::min_element(availablePlaybackSpeeds.begin(), availablePlaybackSpeeds.end(),
                        [rate](const auto& a, const auto& b) {
                          return std::fabs(a->rate() - rate) < std::fabs(b->rate() - rate);
                        });
  AssetListManager::shared()->saveConservedSpeed(nearest);
  for (const auto& row : availablePlaybackSpeeds) row->setIsSelected(false);
  nearest->setIsSelected(true);
  if (playerControl) {
    playerControl->setPlaybackRateText(speedLabelText(availablePlaybackSpeeds),
                                       availablePlaybackSpeeds.size() > 1);
  }
  scrubbingPlayer()->setRate(nearest->rate());
  float target = nearest->rate();
  // The run after the handler's own change only reports: a player that does
  // not take the row's rate would otherwise make it set the rate again
  // without end.
  if (target == rate || rateRetry_) {
    tellHost([rate](auto& host, const auto& id) { return host.didChangePlayerRateFor(id, rate); });
    return;
  }
  // The observation ends before the rate is set, so that this change does not come back through
  // it. observePlayerRate below installs a new one.
  if (playerRateObserver) playerRateObserver->invalidate();
  player()->setRate(target);
  tellHost(
      [target](auto& host, const auto& id) { return host.didChangePlayerRateFor(id, target); });
  // Covers the direct call of playerRateChanged inside observePlayerRate. That nested run tells
  // the host the rate the player really took and stops there.
  rateRetry_ = true;
  observePlayerRate();
  rateRetry_ = false;
}

void PlayerViewController::addPeriodicTimeObserver(const std::shared_ptr<AVPlayerItem>& item) {
  CMTime duration = item->asset()->duration();
  CMTime interval = platform::CMTimeMakeWithSeconds(kPeriodicInterval, duration.timescale);
  // A duration without a usable timescale gives no usable interval. This returns before the
  // removal below, so an observer that is already installed stays.
  if (!interval.isNumeric() || !(interval.seconds() > 0)) return;
  removePeriodicTimeObserver();
  auto weak = weakSelf();
  float seconds = static_cast<float>(duration.seconds());
  // The block keeps the item alive until the observer is removed, but holds the controller weakly
  // so that the player does not keep the screen alive.
  playerObserver = player()->addPeriodicTimeObserver(interval, DispatchQueue::main(),
                                                     [weak, item, seconds](CMTime) {
                                                       if (auto self = weak.lock())
                                                         self->handlePeriodicTime(item, seconds);
                                                     });
}

void PlayerViewController::handlePeriodicTime(const std::shared_ptr<AVPlayerItem>& item,
                                              float duration) {
  auto player = this->player();
  double t = player->currentTime().seconds();
  // Without an overlay the whole tick is skipped, including the host call and the now-playing
  // update at the end.
  if (!playerControl) return;
  auto window = clipWindow(clipping_);
  if (window) {
    playerControl->updateProgress(static_cast<float>(t - window->first),
                                  static_cast<float>(window->second - window->first));
  } else {
    playerControl->updateProgress(static_cast<float>(t), duration);
  }
  updateBufferingState(item, player);
  auto current = player->currentItem();
  if (current && current->status() == AVPlayerItem::Status::readyToPlay) {
    double shown = t;
    // Unlike clipWindow, this does not ask for a clip end: with a start at 10 and no end, position
    // 15 shows as 5 in the label while the progress stays at 15.
    if (clipping_ && clipping_->clipped().value_or(false)) {
      auto start = clipping_->clipStart();
      shown = t - (start ? start->seconds() : 0.0);
    }
    updateTimeLabels(shown, current->asset()->duration().seconds());
    std::optional<std::string> title;
    if (chaptersViewModel && chaptersViewModel->isChaptersEnabled()) {
      // Chapters are looked up by the position in the whole item, not in the clip, and the host is
      // given the same unshifted time.
      title = chaptersViewModel->chapterTitle(t);
    }
    playerControl->setChapterTitle(title, title && !title->empty());
    tellHost([t](auto& host, const auto& id) { return host.didUpdatePlaybackFor(id, t); });
  }
  MPMediaUtilityViewModel::updateNowPlayingPlayback(player);
}

// A missing current time is read from the player. A total that is missing or formats to empty text
// is taken from the current item, provided its duration is numeric.
void PlayerViewController::updateTimeLabels(std::optional<double> current,
                                            std::optional<double> duration) {
  auto player = this->player();
  std::string currentText = timeText(current ? *current : player->currentTime().seconds(), false);
  std::string total = duration ? timeText(*duration, false) : std::string();
  if (total.empty()) {
    auto item = player->currentItem();
    if (item && item->asset()->duration().isNumeric()) {
      total = timeText(item->asset()->duration().seconds(), false);
    }
  }
  if (playerControl) playerControl->updateTimerText(currentText, total, clipping_);
}

}  // namespace orvu
