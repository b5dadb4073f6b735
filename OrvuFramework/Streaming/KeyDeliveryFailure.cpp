#include "OrvuFramework/Streaming/KeyDeliveryFailure.hpp"

#include "OrvuFramework/Core/ErrorReporter.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"

namespace orvu {

bool recordKeyDeliveryFailure(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset) {
  if (!asset) return false;
  if (!asset->canRetry(error)) {
    reportError(error, asset);
    return false;
  }
  TallyoTrackingManager::shared()->trackError(error, true);
  asset->logSessionError(error);
  return true;
}

}  // namespace orvu
