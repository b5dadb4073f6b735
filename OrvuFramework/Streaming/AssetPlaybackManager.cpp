#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"

namespace orvu {

std::shared_ptr<AssetPlaybackManager> AssetPlaybackManager::shared() {
  static auto* instance =
      new std::shared_ptr<AssetPlaybackManager>(std::make_shared<AssetPlaybackManager>());
  return *instance;
}

void AssetPlaybackManager::assetDidBecomePlayable(const std::shared_ptr<platform::AVURLAsset>&) {
  calls_.record("assetDidBecomePlayable(_:)");
}

void AssetPlaybackManager::applyClipping(const std::shared_ptr<Clipping>& clipping) {
  calls_.record("applyClipping(_:)");
  clippingsConfig = clipping;
}

bool AssetPlaybackManager::retryIfRecoverable(const platform::Error&) {
  calls_.record("retryIfRecoverable(_:)");
  return false;
}

}  // namespace orvu
