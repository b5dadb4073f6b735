#pragma once

#include <memory>

#include "OrvuFramework/Core/AttemptTag.hpp"

namespace orvu {

class OrvuAsset;
class OrvuError;

// A failed key or licence request of `asset`'s `attempt`. For a playback,
// when a fallback licence server may still answer (the asset's canRetry), the
// host sees nothing yet: the error goes to analytics as muted and into the
// attempt's session error log, where the playback manager finds it once the
// item fails, and the answer is true. Otherwise the error reporter gets it and
// the answer is false. A download never retries: its failure is reported.
//
// Call it before the platform hears of the failure: the item's failure then
// always finds the error in the log.
//
// A failure of an attempt that no longer runs is neither reported nor
// recorded, only written as a debug line (the error reporter's); the answer
// is false.
// Threading: any thread.
bool recordKeyDeliveryFailure(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset,
                              const AttemptTag& attempt);

}  // namespace orvu
