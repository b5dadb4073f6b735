/*
 * Carries seek requests from chapters, captions and remote commands to the player. seek raises the
 * position to the start of the clipping window if needed, updates the overlay and hands the player
 * a completion from seekCompletion; completeSeek then runs on the main thread, brings the
 * scrubbing player to the same time and resumes playback if asked. Remote commands go through
 * overlaySeek instead. Positions are in seconds until seekTimeInItem turns them into a time within
 * the current item.
 */
#include <variant>

#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace orvu {

using platform::CMTime;
using platform::DispatchQueue;

namespace {
// For an asset that reports no timescale of its own.
constexpr std::int32_t kFallbackTimescale = 1000;
}  // namespace

// With a duration of 100 seconds, 130 gives the duration and -3 gives zero. No item, an invalid
// duration or a position that is no number gives nothing, and seek then leaves the player where it
// is.
std::optional<CMTime> PlayerViewController::seekTimeInItem(double seconds) {
  auto item = player()->currentItem();
  if (!item) return std::nullopt;
  CMTime duration = item->duration();
  if (!duration.isValid()) return std::nullopt;
  const std::int32_t timescale = item->asset()->duration().timescale;
  // NaN, infinities and values beyond the timescale's range are no place
  // to go.
  CMTime time =
      platform::CMTimeMakeWithSeconds(seconds, timescale > 0 ? timescale : kFallbackTimescale);
  if (!time.isNumeric()) return std::nullopt;
  if (time >= duration) time = duration;
  if (time < CMTime::zero()) time = CMTime::zero();
  // An item of unknown length has no place within it.
  if (!time.isNumeric()) return std::nullopt;
  return time;
}

std::function<void(bool)> PlayerViewController::seekCompletion(std::function<void(bool)> then,
                                                               CMTime to, bool resumePlayback) {
  auto weak = weakSelf();
  return [weak, then = std::move(then), to, resumePlayback](bool finished) {
    auto complete = [weak, then, to, resumePlayback, finished] {
      // A caller waiting on `then` hears back even when the screen is gone.
      if (auto self = weak.lock()) {
        self->completeSeek(finished, then, to, resumePlayback);
      } else if (then) {
        then(finished);
      }
    };
    if (DispatchQueue::isMainThread()) {
      complete();
    } else {
      DispatchQueue::main()->async(std::move(complete));
    }
  };
}

void PlayerViewController::seek(double to, const std::optional<std::string>& chapterTitle) {
  double target = to;
  auto clipStart = clipping_ ? clipping_->clipStart() : std::nullopt;
  // For a window from 30 to 90, a request for 10 goes to 30. A request for 95 gives up the window,
  // unless it is marked as clipped. Without an end, a target above zero already counts as beyond
  // it.
  if (clipStart && to < clipStart->seconds()) {
    target = clipStart->seconds();
  } else if (to < 0) {
    target = 0;
  }
  if (clipping_) {
    auto clipEnd = clipping_->clipEnd();
    bool beyond = clipEnd ? target > clipEnd->seconds() : target > 0;
    // A clipped window stays: the playback manager ends playback at its end.
    if (beyond && !clipping_->clipped().value_or(false)) {
      AssetPlaybackManager::shared()->clippingsConfig = nullptr;
      resetClipping();
    }
  }

  auto title = chapterTitle;
  if (!title && chaptersViewModel) title = chaptersViewModel->chapterTitle(to);
  bool titleShown =
      chaptersViewModel && chaptersViewModel->isChaptersEnabled() && title && !title->empty();
  if (playerControl) {
    playerControl->setChapterTitle(title, titleShown);
    playerControl->setControlsVisible(true, false);
  }

  if (auto time = seekTimeInItem(target)) {
    auto weak = weakSelf();
    auto refresh = [weak](bool) {
      if (auto self = weak.lock()) self->refreshBufferingStateIfPaused();
    };
    // Zero tolerances ask for the exact time rather than a nearby one. Passing false leaves a
    // paused player paused.
    player()->seek(*time, CMTime::zero(), CMTime::zero(), seekCompletion(refresh, *time, false));
    if (playerControl) playerControl->updateTimerText(std::nullopt, std::nullopt, clipping_);
  }

  // A chapter named by the caller is reported to the host; a title merely looked up above is not.
  // The host gets the requested position, not the adjusted target.
  if (chapterTitle) {
    tellHost([&chapterTitle, to](auto& host, const auto& id) {
      return host.didChangeChapterFor(id, *chapterTitle, to);
    });
  }
}

void PlayerViewController::completeSeek(bool finished, const std::function<void(bool)>& then,
                                        CMTime to, bool resumePlayback) {
  // Off the main thread, seekCompletion queues this same call on the main queue, where it passes
  // this check.
  if (!DispatchQueue::isMainThread()) {
    // The player may report from its own thread; the work below changes
    // both players and the overlay.
    seekCompletion(then, to, resumePlayback)(finished);
    return;
  }
  if (then) then(finished);
  scrubbingPlayer()->seek(to);
  if (!resumePlayback) return;
  pendingSeekTime.reset();
  resumeAtSelectedRate();
}

void PlayerViewController::refreshBufferingStateIfPaused() {
  if (player()->rate() != 0) return;
  auto weak = weakSelf();
  // The item is looked up when the block runs, since it may have been replaced by then.
  DispatchQueue::main()->async([weak] {
    auto self = weak.lock();
    if (!self) return;
    auto player = self->player();
    if (auto item = player->currentItem()) self->updateBufferingState(item, player);
  });
}

void PlayerViewController::resumeAfterCaptionSearch(bool wasPlaying) {
  if (wasPlaying) resumeAtSelectedRate();
}

void PlayerViewController::handleRemotePlayback(bool play) {
  // Resuming this way keeps the speed chosen in the settings and marks the play button as
  // selected.
  if (play) {
    resumeAtSelectedRate();
    return;
  }
  player()->pause();
  if (!playerControl) return;
  if (auto button = playerControl->playBtn.lock()) button->setSelected(false);
}

void PlayerViewController::handleRemoteCommand(const RemoteCommandAction& action) {
  if (!isViewLoaded() || !playerControl) return;
  auto player = this->player();
  // A rate change returns here, without a seek or a word to the host, so the last branch below is
  // left with Seek alone.
  if (const auto* change = std::get_if<RemoteCommandAction::ChangeRate>(&action.value)) {
    player->setRate(change->rate);
    return;
  }
  // At 40 seconds, a skip of 15 forward asks for 55 and one of 15 back asks for 25.
  double now = player->currentTime().seconds();
  double requested = now;
  if (const auto* skip = std::get_if<RemoteCommandAction::SkipForward>(&action.value)) {
    requested = now + skip->seconds;
  } else if (const auto* back = std::get_if<RemoteCommandAction::SkipBackward>(&action.value)) {
    requested = now - back->seconds;
  } else if (const auto* seek = std::get_if<RemoteCommandAction::Seek>(&action.value)) {
    requested = seek->position;
  }
  playerControl->setControlsVisible(false, false);
  overlaySeek(requested);
  // The host hears of the request whether or not a seek was made.
  if (std::holds_alternative<RemoteCommandAction::SkipForward>(action.value)) {
    tellHost(&OrvuPlayerViewControllerDelegate::didTapForwardFor);
  } else if (std::holds_alternative<RemoteCommandAction::SkipBackward>(action.value)) {
    tellHost(&OrvuPlayerViewControllerDelegate::didTapBackwardFor);
  } else {
    tellHost([requested](auto& host, const auto& id) { return host.didSeekFor(id, requested); });
  }
}

void PlayerViewController::didSelectChapter(const std::string& title, double startTime) {
  // Passing the title is what makes seek report the chapter to the host.
  seek(startTime, title);
}

void PlayerViewController::seekToCaption(std::int64_t at) {
  auto time = static_cast<double>(at);
  // No title is given, so the host hears of a seek and not of a chapter change.
  seek(time, std::nullopt);
  tellHost([time](auto& host, const auto& id) { return host.didSeekFor(id, time); });
}

void PlayerViewController::updateCaptionSearchButton(bool isAllowed, bool isEnabled) {
  if (playerControl) playerControl->setCaptionSearchButton(isAllowed, isEnabled);
  refreshSettingsButton();
  // An open settings sheet must reload, as its rows were built before this change.
  if (auto sheet = activeCollapseSettings.lock()) sheet->reloadDataSource();
}

void PlayerViewController::notifyCaptionChange(
    const std::shared_ptr<ClosedCaptionOptionType>& row) {
  if (!row) return;
  tellHost([&row](auto& host, const auto& id) {
    return host.didChangeCaptionFor(id, row->languageName(), row->languageCode());
  });
}

}  // namespace orvu
