#include "OrvuFramework/Streaming/KeyDeliveryFailure.hpp"

#include <string>

#include "OrvuFramework/Core/ErrorReporter.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"

namespace orvu {
namespace {

bool belongsToReplacedPlayback(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset) {
  if (asset->downloadState() == OrvuAsset::DownloadState::downloading) return false;
  if (!AssetPlaybackManager::shared()->wasReplaced(asset)) return false;
  debugLog("Key delivery failure of a replaced playback not reported, video Id " +
           asset->videoId() + ": " + std::to_string(error.code));
  return true;
}

}  // namespace

void reportKeyDeliveryError(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset) {
  if (!asset || belongsToReplacedPlayback(error, asset)) return;
  reportError(error, asset);
}

bool recordKeyDeliveryFailure(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset) {
  if (!asset || belongsToReplacedPlayback(error, asset)) return false;
  if (!asset->canRetry(error)) {
    reportError(error, asset);
    return false;
  }
  TallyoTrackingManager::shared()->trackError(error, true);
  asset->logSessionError(error);
  return true;
}

}  // namespace orvu
