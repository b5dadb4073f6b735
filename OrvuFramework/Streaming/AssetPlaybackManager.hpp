#pragma once

#include <memory>

#include "OrvuFramework/Core/CallRecord.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackDelegate.hpp"

namespace platform {
class AVPlayer;
class AVPlayerItem;
class AVURLAsset;
class Observation;
struct Error;
}  // namespace platform

namespace orvu {

class Clipping;
class OrvuAsset;

// The owner of the one player. This stand-in holds the fields the asset and
// Lumeno use and records the operations called on it; the player machinery
// comes with the streaming subsystem.
// Threading: main queue only.
class AssetPlaybackManager {
 public:
  // Created on first use, never destroyed.
  static std::shared_ptr<AssetPlaybackManager> shared();

  std::weak_ptr<AssetPlaybackDelegate> delegate;
  // The asset being played, compared by identity.
  std::shared_ptr<OrvuAsset> resource;
  std::shared_ptr<platform::AVPlayer> player;
  std::shared_ptr<platform::AVURLAsset> urlAsset;
  std::shared_ptr<platform::Observation> urlAssetObserver;
  std::shared_ptr<platform::AVPlayerItem> playerItem;
  std::shared_ptr<Clipping> clippingsConfig;
  std::weak_ptr<OrvuAsset> errorHandlerDelegate;

  void assetDidBecomePlayable(const std::shared_ptr<platform::AVURLAsset>& asset);
  void applyClipping(const std::shared_ptr<Clipping>& clipping);
  // Whether the failed item is retried on a fallback licence server.
  bool retryIfRecoverable(const platform::Error& error);

  const CallRecord& calls() const { return calls_; }

 private:
  CallRecord calls_;
};

}  // namespace orvu
