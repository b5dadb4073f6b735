#include "OrvuFramework/Streaming/KeyDeliveryFailure.hpp"

#include <string>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"

namespace orvu {
namespace {

bool belongsToReplacedPlayback(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset,
                               Attempt attempt) {
  if (attempt != Attempt::playback) return false;
  if (!AssetPlaybackManager::shared()->wasReplaced(asset)) return false;
  debugLog("Key delivery failure of a replaced playback not reported, video Id " +
           asset->videoId() + ": " + std::to_string(error.code));
  return true;
}

}  // namespace

void reportKeyDeliveryError(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset,
                            Attempt attempt) {
  if (!asset || belongsToReplacedPlayback(error, asset, attempt)) return;
  reportError(error, asset, attempt);
}

bool recordKeyDeliveryFailure(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset,
                              Attempt attempt) {
  if (!asset || belongsToReplacedPlayback(error, asset, attempt)) return false;
  if (attempt == Attempt::download || !asset->canRetry(error)) {
    reportError(error, asset, attempt);
    return false;
  }
  TallyoTrackingManager::shared()->trackError(error, true);
  asset->logSessionError(error);
  return true;
}

}  // namespace orvu
