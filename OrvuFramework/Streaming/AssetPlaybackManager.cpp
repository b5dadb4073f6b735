/*
 * Plays one video at a time on a single player: a handed-over URL asset is watched until it is
 * playable, then wrapped in a player item and put into the player. Observers of that item lead to
 * the screen setup, the seek to the start position, the host's ready notice, or a retry or report
 * on failure. A repeating tick enforces the end of a clip, keeps the resume position and feeds the
 * tracking. Much of this is queued on the main queue and may run after its item or asset was
 * replaced, so such steps compare what they were made for with the current fields before acting.
 */
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/AttemptRegistry.hpp"
#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Core/ErrorReporter.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/WholeSeconds.hpp"
#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"
#include "OrvuFramework/Streaming/ContentKeyManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkStorageManager.hpp"
#include "Platform/AVFoundation/AVError.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/AVKit/AVPictureInPictureController.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UIKit/UIScreen.hpp"

namespace orvu {

namespace {

using platform::AVPlayerItem;
using platform::DispatchQueue;

// Runs `step` on the main queue: at once when the caller is the main thread
// (so an initial observation acts before the call that installed it
// returns), else queued.
void onMain(std::function<void()> step) {
  if (DispatchQueue::isMainThread()) {
    step();
  } else {
    DispatchQueue::main()->async(std::move(step));
  }
}

// An absent asset or an unset flag counts as an ordinary load; only a flag that is true selects
// the quality-switch path, which keeps the screen and the position.
bool isOrdinaryLoad(const std::shared_ptr<OrvuAsset>& asset) {
  return !asset || !asset->isQualityChanged().value_or(false);
}

using platform::CMTime;

// In seconds. It is also the threshold of keepResumePosition: a position of 0.5 or less is not
// stored.
constexpr double kTickInterval = 0.5;
// Positions this close to either end of the video resume from the beginning.
constexpr double kResumeMargin = 60;
constexpr std::int32_t kClipTimescale = 10;

void warn(std::string_view message) {
  log(message, Lumeno::LogLevel::warning);
}

// Non-numeric times are caught before value and timescale are printed, as those carry no meaning
// then. A value of 125 with timescale 10 gives "CMTime(125/10)".
std::string describe(const std::optional<CMTime>& time) {
  if (!time) return "nil";
  if (!time->isNumeric()) return "CMTime(non-numeric)";
  return "CMTime(" + std::to_string(time->value) + "/" + std::to_string(time->timescale) + ")";
}

}  // namespace

std::shared_ptr<AssetPlaybackManager> AssetPlaybackManager::shared() {
  static auto* instance = new platform::PerLaunch<std::shared_ptr<AssetPlaybackManager>>([] {
    struct Constructible : AssetPlaybackManager {};
    std::shared_ptr<AssetPlaybackManager> manager = std::make_shared<Constructible>();
    // Has to follow make_shared: inside the constructor weak_from_this() is still empty, and
    // callbacks built on it could never lock the manager.
    manager->startObservingPlayer();
    return manager;
  });
  return instance->get();
}

AssetPlaybackManager::AssetPlaybackManager() : player(platform::AVPlayer::make()) {}

// The time observer goes back to the player that issued it. The two checks cover a manager whose
// startObservingPlayer() never ran.
AssetPlaybackManager::~AssetPlaybackManager() {
  playerObserver.invalidate();
  if (playerItemPeriodicTimeObserver) player->removeTimeObserver(playerItemPeriodicTimeObserver);
  if (endObserver_) {
    platform::NotificationCenter::defaultCenter()->removeObserver(
        std::static_pointer_cast<platform::NotificationObserver>(endObserver_));
  }
}

void AssetPlaybackManager::startObservingPlayer() {
  std::weak_ptr<AssetPlaybackManager> weakSelf = weak_from_this();
  playerObserver = player->observeCurrentItem({.newValue = true}, [weakSelf](const auto&) {
    onMain([weakSelf] {
      if (auto self = weakSelf.lock()) self->currentItemChanged();
    });
  });
  player->setUsesExternalPlaybackWhileExternalScreenIsActive(true);
  // The main queue whatever queue first used the manager: the tick shares
  // the fields with the main-queue steps and calls the player screen.
  playerItemPeriodicTimeObserver = player->addPeriodicTimeObserver(
      CMTime(static_cast<std::int64_t>(kTickInterval * 1'000'000'000), 1'000'000'000),
      DispatchQueue::main(), [weakSelf](CMTime time) {
        if (auto self = weakSelf.lock()) self->periodicTick(time);
      });
  // No object filter is given, so the end of any item in the process arrives here; playedToEnd()
  // sorts out those that are not the player's current one.
  endObserver_ = platform::NotificationCenter::defaultCenter()->addObserver(
      platform::AVPlayerItemDidPlayToEndTimeNotification, nullptr, nullptr,
      [weakSelf](const platform::Notification& notification) {
        auto item = std::static_pointer_cast<AVPlayerItem>(notification.object);
        onMain([weakSelf, item] {
          if (auto self = weakSelf.lock()) self->playedToEnd(item);
        });
      });
  // The flag is stored directly on the notifying thread instead of through onMain. It is atomic
  // for that reason, as the tick reads it on the main queue. The initial observation fills it at
  // once.
  externalPlaybackObserver_ = player->observeIsExternalPlaybackActive(
      {.initial = true, .newValue = true}, [weakSelf](const auto& change) {
        if (auto self = weakSelf.lock()) {
          self->isExternalPlayBackActive.store(change.newValue.value_or(false));
        }
      });
}

// The entry to playback. The fields are set before the playable observation is installed, because
// on the main thread its initial callback runs inline and goes straight on to setPlayerItem(),
// which reads resource.
void AssetPlaybackManager::handOver(const std::shared_ptr<OrvuAsset>& asset,
                                    const std::shared_ptr<platform::AVURLAsset>& newUrlAsset) {
  resource = asset;
  urlAssetObserver.invalidate();
  urlAsset = newUrlAsset;
  errorHandlerDelegate = asset;
  // Without a URL asset the player keeps its present item. That item still belongs to the previous
  // asset through playerItemOwner_, so its status and positions are not credited to the new
  // resource.
  if (!newUrlAsset) return;
  std::weak_ptr<AssetPlaybackManager> weakSelf = weak_from_this();
  std::weak_ptr<platform::AVURLAsset> weakAsset = newUrlAsset;
  urlAssetObserver = newUrlAsset->observeIsPlayable(
      {.initial = true, .newValue = true}, [weakSelf, weakAsset](const auto&) {
        onMain([weakSelf, weakAsset] {
          auto self = weakSelf.lock();
          auto observed = weakAsset.lock();
          // A later hand-over has replaced this URL asset.
          if (!self || !observed || observed != self->urlAsset) return;
          self->assetDidBecomePlayable(observed);
        });
      });
}

// An asset that is not playable yet is passed over; the observation calls again when the value
// changes. The item's observers are installed before the item enters the player, so its first
// status change is not missed.
void AssetPlaybackManager::assetDidBecomePlayable(
    const std::shared_ptr<platform::AVURLAsset>& asset) {
  if (!asset || !asset->isPlayable()) return;
  setPlayerItem(AVPlayerItem::make(asset));
  player->replaceCurrentItem(playerItem_);
}

// Ties the item to the resource and the playback attempt of this moment. Later callbacks judge by
// these stored values, since resource may already point to another video by then. Passing null
// ends the observation of the old item and installs nothing new.
void AssetPlaybackManager::setPlayerItem(std::shared_ptr<AVPlayerItem> item) {
  playerItemObserver.invalidate();
  playerItemMediaSelectionObserver.invalidate();
  // The replaced item is kept alive for the queued screen step, which reads its current time after
  // a quality switch.
  auto previous = std::exchange(playerItem_, std::move(item));
  statusWatchedItem_ = playerItem_;
  playerItemOwner_ = resource;
  playerItemAttempt_ = resource ? resource->playbackAttempt() : AttemptTag{};

  std::weak_ptr<AssetPlaybackManager> weakSelf = weak_from_this();
  if (playerItem_ && resource) {
    // Only an asset that is not streaming takes its water marks from the storage; when none are
    // stored, the marks it already has stay.
    if (!resource->isStreaming()) {
      if (auto marks = WaterMarkStorageManager::shared()->waterMarks(resource)) {
        resource->setWaterMarks(std::move(marks));
      }
    }
    // Queued even on the main thread: assetDidBecomePlayable() puts the item into the player right
    // after this method returns, and the seeks made by prepareScreen() have to act on the new
    // item.
    DispatchQueue::main()->async([weakSelf, item = playerItem_, previous, asset = resource] {
      if (auto self = weakSelf.lock()) self->prepareScreen(item, previous, asset);
    });
  }
  if (!playerItem_) return;

  std::weak_ptr<AVPlayerItem> weakItem = playerItem_;
  // Always queued, never inline: the step must find this observation installed.
  playerItemObserver = playerItem_->observeStatus(
      {.initial = true, .newValue = true}, [weakSelf, weakItem](const auto& change) {
        auto status = change.newValue.value_or(AVPlayerItem::Status::unknown);
        DispatchQueue::main()->async([weakSelf, weakItem, status] {
          auto self = weakSelf.lock();
          auto observed = weakItem.lock();
          if (self && observed) self->statusChanged(observed, status);
        });
      });
  playerItemMediaSelectionObserver = playerItem_->observeCurrentMediaSelection(
      {.newValue = true}, [weakSelf, weakItem](const auto&) {
        DispatchQueue::main()->async([weakSelf, weakItem] {
          auto self = weakSelf.lock();
          auto observed = weakItem.lock();
          if (self && observed) self->mediaSelectionChanged(observed);
        });
      });
}

// An ordinary load sets the whole screen up and then finds the start position. This order matters:
// applyStartPosition() asks whether the screen is presented and may take the clipping away that
// setup() was just given. A quality switch only refreshes the screen and carries on from the old
// item's time.
void AssetPlaybackManager::prepareScreen(const std::shared_ptr<AVPlayerItem>& item,
                                         const std::shared_ptr<AVPlayerItem>& previous,
                                         const std::shared_ptr<OrvuAsset>& asset) {
  auto screen = sharedPlayerViewController();
  if (isOrdinaryLoad(resource)) {
    screen->setup(item, player, asset, platform::Bundle::main()->object(platform::Bundle::kNameKey),
                  nullptr, clippingsConfig);
    applyStartPosition(asset);
  } else {
    screen->refreshForQualityChange(item);
    if (screen->isViewLoaded() && screen->playerControl) {
      screen->playerControl->setUserInteractionEnabled(true);
    }
    continueAfterQualitySwitch(previous, asset);
  }
}

// Everything here depends on enableAutoResumeLocal: without a configuration, or with it off,
// neither the position nor the permission for external playback is touched. With it on, a clip's
// start takes precedence over the saved resume time.
void AssetPlaybackManager::applyStartPosition(const std::shared_ptr<OrvuAsset>& asset) {
  if (!asset) return;
  auto config = asset->playerConfig();
  if (!config || !(*config)->enableAutoResumeLocal) return;
  if (!clippingsConfig) {
    player->setAllowsExternalPlayback(true);
    auto resumeTime = asset->playbackResumeTime();
    debugLog("Last Resume Time is - " + describe(resumeTime));
    // A seek still under way could otherwise finish later and compete with the one below.
    if (playerItem_) playerItem_->cancelPendingSeeks();
    player->seek(resumeTime);
    return;
  }
  auto clipStart = clippingsConfig->clipStart();
  debugLog("Last Resume Time is - " + describe(clipStart));
  // A clip is shown on the device alone.
  player->setAllowsExternalPlayback(false);
  if (playerItem_) playerItem_->cancelPendingSeeks();
  // Written as a negated comparison so that a start that is not a number is refused too. With a
  // duration of 120, a clip start of 30 is sought and one of 130 is not. A missing duration counts
  // as 0, which lets only a start of 0 or less through.
  if (!clipStart || !(clipStart->seconds() <= asset->duration().value_or(0))) return;
  auto screen = sharedPlayerViewController();
  if (screen->isPresented()) {
    player->seek(*clipStart);
  } else {
    // The clip's overlays live on the player screen, so without it the clip is dropped here and in
    // the screen alike; otherwise the tick would go on enforcing its end.
    clippingsConfig = nullptr;
    screen->setClipping(nullptr);
    warn("Clipping not set because of not using player UI");
  }
}

// A new item begins at its own start, so the position has to come from the item it replaced. The
// missing quality of automatic mode is logged as "adaptive".
void AssetPlaybackManager::continueAfterQualitySwitch(const std::shared_ptr<AVPlayerItem>& previous,
                                                      const std::shared_ptr<OrvuAsset>& asset) {
  auto loader = asset ? asset->assetResourceLoaderDelegate() : nullptr;
  auto active = loader ? loader->activeVideoQuality() : nullptr;
  debugLog("===== Adaptation Related ===== Quality Change is observed active quality is " +
           (active ? active->url() : std::string("adaptive")));
  if (!previous) {
    debugLog(
        "===== Adaptation Related ===== Quality Change is observed but current time is not found");
    return;
  }
  auto time = previous->currentTime();
  debugLog("===== Adaptation Related ===== Quality Change is observed seeking to current time");
  if (playerItem_) playerItem_->cancelPendingSeeks();
  player->seek(time);
}

void AssetPlaybackManager::statusChanged(const std::shared_ptr<AVPlayerItem>& item,
                                         AVPlayerItem::Status status) {
  // Only the current item, and only until its first ready-to-play.
  if (item != statusWatchedItem_) return;
  // Between a hand-over and the new item, the old item is still the watched one while resource is
  // already the next video; its status must not be taken for that video's.
  if (playerItemOwner_ != resource) {
    debugLog("Item status of a replaced playback ignored, video Id " +
             (playerItemOwner_ ? playerItemOwner_->videoId() : std::string()));
    return;
  }
  // A matching statusWatchedItem_ means playerItem_ is this same item and not null, since
  // setPlayerItem() sets both together.
  playerItem_->setPreferredForwardBufferDuration(10.0);

  if (status == AVPlayerItem::Status::readyToPlay) {
    // Both steps are needed: invalidating stops further observations, and clearing the watched
    // item drops those already queued, so readiness is announced once per item.
    playerItemObserver.invalidate();
    statusWatchedItem_ = nullptr;
    auto host = delegate.lock();
    if (isOrdinaryLoad(resource)) {
      auto tracking = TallyoTrackingManager::shared();
      tracking->playerDidLoad();
      if (sharedPlayerViewController()->isPresented()) {
        tracking->trackEvent(TallyoPlayerEvent::usingPlayerUI);
      }
      readyForPlayback = true;
      if (host) host->streamPlaybackManagerWithPlayerReadyToPlay(player);
    } else if (host) {
      // The resource is not null here, because isOrdinaryLoad() answers true for an absent one. A
      // null quality tells the host that the mode is automatic.
      auto loader = resource->assetResourceLoaderDelegate();
      host->streamPlaybackManagerWithQualityChangedTo(loader ? loader->activeVideoQuality()
                                                             : nullptr);
    }
  } else if (status == AVPlayerItem::Status::failed) {
    if (auto error = item->error()) itemFailed(*error);
  }
}

// A failure takes the first path that fits: an ended attempt, a retry, an expired rental, then a
// plain report. Each report carries the attempt the item was made for, not the one the resource is
// in now.
void AssetPlaybackManager::itemFailed(const platform::Error& error) {
  auto asset = errorHandlerDelegate.lock();
  if (!asset) return;
  // An item of an attempt that a new play or retry replaced: neither a
  // retry nor a report.
  if (!AttemptRegistry::shared().isRunning(playerItemAttempt_, asset->videoId())) {
    reportError(OrvuError(error), asset, playerItemAttempt_);
    return;
  }
  if (retryIfRecoverable(error)) return;
  // The host gets the framework's own error in place of the platform's two codes. The downloaded
  // copy and its content keys are then both removed, as the rental they belong to is over.
  if (error.code == platform::AVErrorRentalDurationExpired ||
      error.code == platform::AVErrorRentalDurationExpiredOffline) {
    reportError(OrvuError(OrvuErrorDefined::rentalDurationExpired), asset, playerItemAttempt_);
    asset->deleteDownload();
    ContentKeyManager::shared()->contentKeyDelegate->deleteAllPeristableContentKeys(asset);
    return;
  }
  reportError(OrvuError(error), asset, playerItemAttempt_);
}

// For an error of code 1 the first entry of the session's error log decides instead, if there is
// one. With a log of A and B, canRetry() judges A; with an empty log it judges the error itself.
// True means a retry has been started and the caller must not report.
bool AssetPlaybackManager::retryIfRecoverable(const platform::Error& error) {
  if (!resource) return false;
  OrvuError wrapped(error);
  if (wrapped.code == 1) {
    if (auto log = resource->sessionErrorLog(); log && !log->empty()) wrapped = log->front();
  }
  bool retry = resource->canRetry(wrapped);
  if (retry) resource->retryWithFallbackLicenseServer();
  return retry;
}

// Needs an item in the player, as the duration comes from it; without one the call changes nothing
// and an earlier clip stays in force.
void AssetPlaybackManager::applyClipping(const std::shared_ptr<Clipping>& clipping) {
  auto item = player->currentItem();
  if (!item || !clipping) return;
  auto screen = sharedPlayerViewController();
  // Unknown or endless durations stay out of the screen's arithmetic.
  double duration = item->asset()->duration().seconds();
  screen->videoDuration = std::isfinite(duration) ? duration : 0;

  // A missing bound counts as 0, while a time that has no whole seconds gives none. Bounds of 12
  // and 40 seconds are accepted; a missing end becomes 0 and fails the check below, as start must
  // be less than end.
  auto whole = [](const std::optional<CMTime>& time) -> std::optional<std::int64_t> {
    return time ? wholeSeconds(*time) : std::int64_t{0};
  };
  auto start = whole(clipping->clipStart());
  auto end = whole(clipping->clipEnd());
  std::shared_ptr<Clipping> copy;
  // The sign is checked before the casts to unsigned, which would turn a negative start into a
  // huge one.
  if (start && end && *start >= 0 && *start < *end) {
    copy = std::make_shared<Clipping>(std::nullopt, static_cast<std::uint64_t>(*start),
                                      static_cast<std::uint64_t>(*end),
                                      clipping->clipped().value_or(false), warn);
  } else {
    // Refused by the window's own rule: warns and keeps every field absent.
    copy = std::make_shared<Clipping>(std::nullopt, 0, 0, false, warn);
  }
  // The tick works with this whole-second copy, while the screen receives the caller's own object.
  // A refused clip still leaves a non-null configuration, but without an end, so enforceClipEnd()
  // lets playback run through.
  clippingsConfig = copy;
  // Lets the end of the new clip be enforced even if an earlier clip had already ended.
  isClippingEnded = false;
  screen->setClipping(clipping);
}

bool AssetPlaybackManager::isScreenMirrored() {
  auto screens = platform::UIScreen::screens();
  return screens.size() >= 2 && screens[1]->mirroredScreen() != nullptr;
}

// The clip check comes first: when it answers false, the tick stores no resume position and
// reports no progress.
void AssetPlaybackManager::periodicTick(CMTime time) {
  auto item = player->currentItem();
  if (!item) return;
  if (!enforceClipEnd(time)) return;
  keepResumePosition(item, time);
  TallyoTrackingManager::shared()->updatePlaybackProgress(time);
}

bool AssetPlaybackManager::enforceClipEnd(CMTime time) {
  auto clipEnd = clippingsConfig ? clippingsConfig->clipEnd() : std::nullopt;
  if (!clipEnd || time < *clipEnd || isClippingEnded) return true;
  auto screen = sharedPlayerViewController();
  bool pipActive = screen->pipController && screen->pipController->isPictureInPictureActive();
  // While the picture is mirrored, on an external screen or in picture in picture, playback is not
  // paused and no overlay is shown; the tick just warns and stops here.
  if (isScreenMirrored() || isExternalPlayBackActive.load() || pipActive) {
    warn("Screen casting in clipping");
    return false;
  }
  auto item = player->currentItem();
  if (!item) return false;
  if (!clippingsConfig->clipped().value_or(false)) {
    player->pause();
    // An item of unknown or endless length has no whole seconds: it never
    // ends where the clip ends, so the viewer may continue.
    auto duration = wholeSeconds(item->duration());
    auto end = wholeSeconds(*clipEnd);
    // The argument tells the screen whether the clip ends where the video does: an item of 120
    // seconds with a clip end of 120 gives true, with a clip end of 40 false.
    screen->showReplayOverlay(duration && end && *duration == *end);
    return false;
  }
  player->pause();
  screen->showClipEndedOverlay();
  return true;
}

void AssetPlaybackManager::keepResumePosition(const std::shared_ptr<AVPlayerItem>& item,
                                              CMTime time) {
  auto duration = item->duration();
  double t = time.seconds();
  // Only a real position is kept: invalid, indefinite and infinite times
  // are not.
  if (!duration.isNumeric() || !std::isfinite(t) || !(t > kTickInterval)) return;
  double d = duration.seconds();
  // In a video of 3600 seconds, 1800 is kept as it is, while 45 and 3550 are stored as zero. A
  // video of 120 seconds or less is always stored as zero, since every position in it is within
  // the margin of one end.
  bool fromStart = std::abs(d - t) <= kResumeMargin || t <= kResumeMargin;
  CMTime position = fromStart ? CMTime::zero() : time;
  // Not the resource's own item yet: the replaced video's item still plays.
  if (!resource || playerItemOwner_ != resource) return;
  // The position is kept twice: on the asset, where applyStartPosition() reads it, and in the list
  // manager under the video id, as plain seconds with the time of storing.
  resource->setPlaybackResumeTime(position);
  AssetListManager::shared()->noteLastPlaybackTime(resource->videoId(), fromStart ? 0.0 : t,
                                                   platform::Date::now().timeIntervalSince1970);
}

// The step may have been queued while the item was being replaced, so the item is compared with
// the current one. At the end the position lies within the margin and is stored as zero, so the
// next play starts from the beginning.
void AssetPlaybackManager::playedToEnd(const std::shared_ptr<AVPlayerItem>& item) {
  if (!item || item != player->currentItem()) return;
  // The last position goes to disk now, not a moment later.
  keepResumePosition(item, item->currentTime());
  AssetListManager::shared()->flushLastPlaybackTimes();
}

// The host hears only of a change to another playback. An emptied player is passed over, and so
// are quality switches and retries, which replace the item for the same video.
void AssetPlaybackManager::currentItemChanged() {
  if (!player->currentItem()) return;
  auto host = delegate.lock();
  if (resource) {
    if (resource->isQualityChanged().value_or(false)) return;
    if (resource->isRetry().value_or(false)) {
      auto fallbacks = resource->fallbackLicenseServers();
      // With two fallback servers this holds once retryAttempt is 2: the list is used up, so
      // retrying is switched off for the asset.
      if (fallbacks && resource->retryAttempt() == static_cast<std::int64_t>(fallbacks->size())) {
        resource->setShouldRetryRecoverableErrors(false);
      }
      return;
    }
  }
  if (host) host->streamPlaybackManagerWithPlayerCurrentItemDidChange(player);
}

// Remembers the caption language as the bare language part of the tag: "pt-BR" is stored as "pt",
// and a tag without a hyphen whole. With no option selected an empty string replaces the earlier
// choice. An item without a legible group leaves the stored value alone, so a video without
// captions does not erase it.
void AssetPlaybackManager::mediaSelectionChanged(const std::shared_ptr<AVPlayerItem>& item) {
  auto group = item->asset()->mediaSelectionGroup(platform::AVMediaCharacteristic::legible);
  if (!group) return;
  std::string language;
  if (playerItem_) {
    auto option = playerItem_->currentMediaSelection().selectedMediaOption(group);
    if (option && option->extendedLanguageTag()) {
      const std::string& tag = *option->extendedLanguageTag();
      language = tag.substr(0, tag.find('-'));
    }
  }
  if (auto defaults = AssetListManager::shared()->userDefaults()) {
    defaults->set(AssetListManager::kConservedCaptionLanguageKey,
                  platform::PropertyValue(language));
  }
  debugLog("Observed change in current media selection...");
}

}  // namespace orvu
