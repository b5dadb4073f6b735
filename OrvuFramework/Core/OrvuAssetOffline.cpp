// Offline playback of OrvuAsset: the downloaded copy with its persisted keys.

#include "OrvuFramework/Core/ErrorReporter.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Streaming/ContentKeyManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"

namespace orvu {
void OrvuAsset::playOffline(const std::shared_ptr<PlayerOptions>& playerOptions) {
  countApiUsage("playOffline(playerOptions:)");
  log("playOffline(playerOptions:) called", Lumeno::LogLevel::info);
  {
    std::lock_guard lock(mutex_);
    isStreaming_ = false;
    beginPlaybackAttemptLocked();
    // Offline playback never retries with a fallback licence server.
    shouldRetryRecoverableErrors_ = false;
    // An earlier online session's quality switch or retry is over: the copy
    // is an ordinary load, heard "ready" and as a new item.
    isQualityChanged_ = false;
    isRetry_ = false;
    retryAttempt_ = 0;
  }

  auto self = shared_from_this();
  auto localAsset = AssetPersistenceManager::shared()->localAsset(videoId_);
  if (!localAsset) {
    // A download of the video on its way, through this object or another,
    // has no copy yet: it goes on as it was, its state, list entry and
    // notifications untouched; only this playback fails.
    AssetPersistenceManager::shared()->settleMissingCopy(self);
    reportError(OrvuError(OrvuErrorDefined::fileNotFound), self);
    return;
  }

  // Before the hand-over: the item's key requests are answered from disk.
  auto keys = ContentKeyManager::shared();
  keys->contentKeyDelegate->shouldAlwaysProvideOnlineKey = false;
  keys->contentKeySession->addContentKeyRecipient(localAsset);
  auto manager = AssetPlaybackManager::shared();
  const bool anotherVideoBefore = manager->resource != self;
  manager->handOver(self, localAsset);
  applyClippingOf(playerOptions, anotherVideoBefore);
  manager->errorHandlerDelegate = self;
  TallyoTrackingManager::shared()->createSessionForAsset(self, manager->player,
                                                         TallyoSourceType::offline);
}

}  // namespace orvu
