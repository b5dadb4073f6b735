#pragma once

#include <atomic>
#include <memory>

#include "OrvuFramework/Core/AttemptTag.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackDelegate.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/CoreMedia/CMTime.hpp"
#include "Platform/Foundation/Observation.hpp"

namespace platform {
class AVPlayer;
class AVURLAsset;
struct Error;
}  // namespace platform

namespace orvu {

class Clipping;
class OrvuAsset;

// The owner of the one player: it turns a handed-over URL asset into the
// player's current item, has the player screen prepared for it, and tells the
// host (AssetPlaybackDelegate) when the item is ready, when the current item
// changed and when a quality switch took effect. A failed item is retried on
// the next fallback licence server when the asset allows it, else reported.
//
// Its periodic time observer (every 0.5 s of playback) enforces the clip end,
// keeps the resume position of the video being played and feeds coverage to
// the analytics client.
//
// Only the asset that owns the player (the one handed over last) is told
// about: an item of an asset that a later hand-over replaced neither reports
// its readiness or failure nor starts a retry, and keeps no resume position
// for the new one. An item's failure is that of the playback attempt it was
// made for: once a new play or retry has begun, it is dropped.
//
// Threading: the fields and operations belong to the main queue. The
// platform's observers may fire on any thread; their handlers only hop to the
// main queue (inline when already on the main thread), so every step and
// every delegate callback runs there. The periodic observer fires on the main
// queue too, whatever queue first used the manager: the tick shares the
// fields with the main-queue steps and calls the player screen, which is
// main-queue only. isExternalPlayBackActive alone is written from the
// platform's thread, hence atomic.
class AssetPlaybackManager : public std::enable_shared_from_this<AssetPlaybackManager> {
 public:
  // Created on first use, never destroyed.
  static std::shared_ptr<AssetPlaybackManager> shared();
  virtual ~AssetPlaybackManager();

  // The asset being played, as the asset of error reports.
  std::weak_ptr<OrvuAsset> errorHandlerDelegate;
  std::weak_ptr<AssetPlaybackDelegate> delegate;
  std::atomic<bool> isExternalPlayBackActive{false};
  const std::shared_ptr<platform::AVPlayer> player;
  // True from the first ready item of an ordinary load (not a quality switch).
  bool readyForPlayback = false;
  platform::Observation playerItemObserver;
  platform::Observation playerItemMediaSelectionObserver;
  platform::Observation urlAssetObserver;
  platform::Observation playerObserver;
  std::shared_ptr<void> playerItemPeriodicTimeObserver;
  // The asset being played, compared by identity.
  std::shared_ptr<OrvuAsset> resource;
  std::shared_ptr<Clipping> clippingsConfig;
  // While true the clip end is not enforced.
  bool isClippingEnded = true;
  // The URL asset handed over last.
  std::shared_ptr<platform::AVURLAsset> urlAsset;

  // The item created last. Setting it ends the previous item's observations,
  // queues the player screen's preparation (when there is an asset) and
  // observes the new item's status and media selection.
  const std::shared_ptr<platform::AVPlayerItem>& playerItem() const { return playerItem_; }
  void setPlayerItem(std::shared_ptr<platform::AVPlayerItem> item);

  // The asset's hand-over of a new stream: `asset` becomes the resource and
  // the error-report asset, and `urlAsset` is observed until it is playable
  // (at once when it already is).
  void handOver(const std::shared_ptr<OrvuAsset>& asset,
                const std::shared_ptr<platform::AVURLAsset>& urlAsset);
  // When `asset` is playable: a new item for it becomes the player's current one.
  void assetDidBecomePlayable(const std::shared_ptr<platform::AVURLAsset>& asset);
  // The host's clip window for the current item: a whole-second copy is
  // enforced, the screen gets `clipping` itself. Without a current item
  // nothing changes.
  virtual void applyClipping(const std::shared_ptr<Clipping>& clipping);
  // One tick of the periodic observer at the player's time `time`.
  void periodicTick(platform::CMTime time);
  // Whether a second screen mirrors another one.
  static bool isScreenMirrored();
  // Whether a retry on a fallback licence server was started for the failure
  // `error` of the current item.
  virtual bool retryIfRecoverable(const platform::Error& error);

  AssetPlaybackManager(const AssetPlaybackManager&) = delete;
  AssetPlaybackManager& operator=(const AssetPlaybackManager&) = delete;

 protected:
  AssetPlaybackManager();

 private:
  void startObservingPlayer();
  void prepareScreen(const std::shared_ptr<platform::AVPlayerItem>& item,
                     const std::shared_ptr<platform::AVPlayerItem>& previous,
                     const std::shared_ptr<OrvuAsset>& asset);
  void statusChanged(const std::shared_ptr<platform::AVPlayerItem>& item,
                     platform::AVPlayerItem::Status status);
  void itemFailed(const platform::Error& error);
  void currentItemChanged();
  void mediaSelectionChanged(const std::shared_ptr<platform::AVPlayerItem>& item);
  // The tick's steps: whether the tick goes on after the clip end check.
  bool enforceClipEnd(platform::CMTime time);
  void keepResumePosition(const std::shared_ptr<platform::AVPlayerItem>& item,
                          platform::CMTime time);
  // The start of a newly prepared item: resume position or clip start; after
  // a quality switch, where `previous` was.
  void applyStartPosition(const std::shared_ptr<OrvuAsset>& asset);
  void continueAfterQualitySwitch(const std::shared_ptr<platform::AVPlayerItem>& previous,
                                  const std::shared_ptr<OrvuAsset>& asset);
  void playedToEnd(const std::shared_ptr<platform::AVPlayerItem>& item);

  std::shared_ptr<platform::AVPlayerItem> playerItem_;
  // The item whose status is still handled: only until its first
  // ready-to-play, and only while it is the current playerItem.
  std::shared_ptr<platform::AVPlayerItem> statusWatchedItem_;
  // The resource when playerItem_ was installed, and its playback attempt.
  std::shared_ptr<OrvuAsset> playerItemOwner_;
  AttemptTag playerItemAttempt_;
  platform::Observation externalPlaybackObserver_;
  std::shared_ptr<void> endObserver_;
};

}  // namespace orvu
