#pragma once

#include <memory>

#include "OrvuFramework/Core/OrvuAsset.hpp"

namespace platform {
class AVPlayer;
}

namespace orvu {

class OrvuError;

// The host's observer of playback, held weakly by the playback manager: a
// delegate that is gone receives nothing. Callbacks arrive on the main queue.
class AssetPlaybackDelegate {
 public:
  virtual ~AssetPlaybackDelegate() = default;

  virtual void streamPlaybackManagerWithPlayerReadyToPlay(
      const std::shared_ptr<platform::AVPlayer>& player) = 0;
  virtual void streamPlaybackManagerWithPlayerCurrentItemDidChange(
      const std::shared_ptr<platform::AVPlayer>& player) = 0;
  virtual void streamLoadErrorWithError(const OrvuError& error) = 0;
  // Optional: the default answers false, "not implemented". `quality` is none
  // in automatic mode.
  virtual bool streamPlaybackManagerWithQualityChangedTo(
      const std::shared_ptr<OrvuAsset::VideoQuality>& quality) {
    (void)quality;
    return false;
  }
};

}  // namespace orvu
