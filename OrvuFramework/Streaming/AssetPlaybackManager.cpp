#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"

#include <functional>
#include <string>
#include <utility>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/ErrorReporter.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"
#include "OrvuFramework/Streaming/ContentKeyManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkStorageManager.hpp"
#include "Platform/AVFoundation/AVError.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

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

bool isOrdinaryLoad(const std::shared_ptr<OrvuAsset>& asset) {
  return !asset || !asset->isQualityChanged().value_or(false);
}

}  // namespace

std::shared_ptr<AssetPlaybackManager> AssetPlaybackManager::shared() {
  static auto* instance = [] {
    struct Constructible : AssetPlaybackManager {};
    auto* manager = new std::shared_ptr<AssetPlaybackManager>(std::make_shared<Constructible>());
    (*manager)->startObservingPlayer();
    return manager;
  }();
  return *instance;
}

AssetPlaybackManager::AssetPlaybackManager() : player(platform::AVPlayer::make()) {}

AssetPlaybackManager::~AssetPlaybackManager() {
  playerObserver.invalidate();
}

void AssetPlaybackManager::startObservingPlayer() {
  std::weak_ptr<AssetPlaybackManager> weakSelf = weak_from_this();
  playerObserver = player->observeCurrentItem({.newValue = true}, [weakSelf](const auto&) {
    onMain([weakSelf] {
      if (auto self = weakSelf.lock()) self->currentItemChanged();
    });
  });
  player->setUsesExternalPlaybackWhileExternalScreenIsActive(true);
  externalPlaybackObserver_ = player->observeIsExternalPlaybackActive(
      {.initial = true, .newValue = true}, [weakSelf](const auto& change) {
        if (auto self = weakSelf.lock()) {
          self->isExternalPlayBackActive.store(change.newValue.value_or(false));
        }
      });
}

void AssetPlaybackManager::handOver(const std::shared_ptr<OrvuAsset>& asset,
                                    const std::shared_ptr<platform::AVURLAsset>& newUrlAsset) {
  resource = asset;
  urlAssetObserver.invalidate();
  urlAsset = newUrlAsset;
  errorHandlerDelegate = asset;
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

void AssetPlaybackManager::assetDidBecomePlayable(
    const std::shared_ptr<platform::AVURLAsset>& asset) {
  if (!asset || !asset->isPlayable()) return;
  setPlayerItem(AVPlayerItem::make(asset));
  player->replaceCurrentItem(playerItem_);
}

void AssetPlaybackManager::setPlayerItem(std::shared_ptr<AVPlayerItem> item) {
  playerItemObserver.invalidate();
  playerItemMediaSelectionObserver.invalidate();
  auto previous = std::exchange(playerItem_, std::move(item));
  statusWatchedItem_ = playerItem_;

  std::weak_ptr<AssetPlaybackManager> weakSelf = weak_from_this();
  if (playerItem_ && resource) {
    if (!resource->isStreaming()) {
      if (auto marks = WaterMarkStorageManager::shared()->waterMarks(resource)) {
        resource->setWaterMarks(std::move(marks));
      }
    }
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

void AssetPlaybackManager::prepareScreen(const std::shared_ptr<AVPlayerItem>& item,
                                         const std::shared_ptr<AVPlayerItem>&,
                                         const std::shared_ptr<OrvuAsset>& asset) {
  auto screen = sharedPlayerViewController();
  if (isOrdinaryLoad(resource)) {
    screen->setup(item, player, asset, platform::Bundle::main()->object(platform::Bundle::kNameKey),
                  nullptr, clippingsConfig);
  } else {
    screen->refreshForQualityChange(item);
    if (screen->isViewLoaded() && screen->playerControl) {
      screen->playerControl->isUserInteractionEnabled = true;
    }
  }
}

void AssetPlaybackManager::statusChanged(const std::shared_ptr<AVPlayerItem>& item,
                                         AVPlayerItem::Status status) {
  // Only the current item, and only until its first ready-to-play.
  if (item != statusWatchedItem_) return;
  playerItem_->setPreferredForwardBufferDuration(10.0);

  if (status == AVPlayerItem::Status::readyToPlay) {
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
      auto loader = resource->assetResourceLoaderDelegate();
      host->streamPlaybackManagerWithQualityChangedTo(loader ? loader->activeVideoQuality()
                                                             : nullptr);
    }
  } else if (status == AVPlayerItem::Status::failed) {
    if (auto error = item->error()) itemFailed(*error);
  }
}

void AssetPlaybackManager::itemFailed(const platform::Error& error) {
  if (retryIfRecoverable(error)) return;
  auto asset = errorHandlerDelegate.lock();
  if (!asset) return;
  if (error.code == platform::AVErrorRentalDurationExpired ||
      error.code == platform::AVErrorRentalDurationExpiredOffline) {
    reportError(OrvuError(OrvuErrorDefined::rentalDurationExpired), asset);
    asset->deleteDownload();
    ContentKeyManager::shared()->contentKeyDelegate->deleteAllPeristableContentKeys(asset);
    return;
  }
  reportError(OrvuError(error), asset);
}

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

void AssetPlaybackManager::applyClipping(const std::shared_ptr<Clipping>& clipping) {
  clippingsConfig = clipping;
  isClippingEnded = false;
}

void AssetPlaybackManager::currentItemChanged() {
  if (!player->currentItem()) return;
  auto host = delegate.lock();
  if (resource) {
    if (resource->isQualityChanged().value_or(false)) return;
    if (resource->isRetry().value_or(false)) {
      auto fallbacks = resource->fallbackLicenseServers();
      if (fallbacks && resource->retryAttempt() == static_cast<std::int64_t>(fallbacks->size())) {
        resource->setShouldRetryRecoverableErrors(false);
      }
      return;
    }
  }
  if (host) host->streamPlaybackManagerWithPlayerCurrentItemDidChange(player);
}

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
