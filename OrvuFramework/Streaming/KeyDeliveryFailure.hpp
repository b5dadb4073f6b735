#pragma once

#include <memory>

namespace orvu {

class OrvuAsset;
class OrvuError;

// A failed key or licence request of `asset`'s current attempt. When a
// fallback licence server may still answer (the asset's canRetry), the host
// sees nothing yet: the error goes to analytics as muted and into the
// session error log, where the playback manager finds it once the item
// fails, and the answer is true. Otherwise the error reporter gets it and
// the answer is false.
//
// Call it before the platform hears of the failure: the item's failure then
// always finds the error in the log.
// Threading: any thread.
bool recordKeyDeliveryFailure(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset);

}  // namespace orvu
