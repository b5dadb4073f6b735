#include "OrvuFramework/Streaming/KeyDeliveryFailure.hpp"

#include "OrvuFramework/Core/AttemptRegistry.hpp"
#include "OrvuFramework/Core/ErrorReporter.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"

namespace orvu {

bool recordKeyDeliveryFailure(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset,
                              const AttemptTag& attempt) {
  if (!asset) return false;
  // A download never retries, and a late failure is the reporter's to drop:
  // it must not reach the running attempt's log.
  if (attempt.kind == Attempt::download ||
      !AttemptRegistry::shared().isRunning(attempt, asset->videoId()) || !asset->canRetry(error) ||
      asset->logSessionError(error, attempt) == OrvuAsset::LoggedError::refused) {
    reportError(error, asset, attempt);
    return false;
  }
  TallyoTrackingManager::shared()->trackError(error, true);
  return true;
}

}  // namespace orvu
