#pragma once

#include <memory>

#include "OrvuFramework/Core/ErrorReporter.hpp"

namespace orvu {

class OrvuAsset;
class OrvuError;

// A failed key or licence request of `asset`'s `attempt`. For a playback,
// when a fallback licence server may still answer (the asset's canRetry), the
// host sees nothing yet: the error goes to analytics as muted and into the
// session error log, where the playback manager finds it once the item
// fails, and the answer is true. Otherwise the error reporter gets it and
// the answer is false. A download never retries: its failure is reported.
//
// Call it before the platform hears of the failure: the item's failure then
// always finds the error in the log.
//
// A failure of a playback that a later hand-over replaced (the asset had the
// player, another asset has it now) is neither reported nor recorded, only
// written as a debug line; the answer is false.
// Threading: any thread.
bool recordKeyDeliveryFailure(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset,
                              Attempt attempt);

// The error reporter for a key or licence failure of `asset`'s `attempt`,
// except for a replaced playback (as above). Threading: any thread.
void reportKeyDeliveryError(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset,
                            Attempt attempt);

}  // namespace orvu
