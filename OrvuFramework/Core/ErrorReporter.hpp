#pragma once

#include <memory>

#include "OrvuFramework/Core/AttemptTag.hpp"

namespace orvu {

class OrvuAsset;
class OrvuError;

// Turns a failure of `attempt`, one of `asset`'s attempts, into what the host
// and the viewer see; one failure is reported per attempt. A failure of an
// attempt that no longer runs (the host cancelled it, a new start, play or
// retry replaced it, or it has reported its failure) is only written as a
// debug line: it reaches no party and changes nothing.
//
// A playback's errors go into the asset's session error log of that attempt,
// and only the error that starts the log is reported, on the main queue, to
// the playback delegate, to the controls of the presented player screen
// ("Error <code>: <message>") and to the analytics client, each with the log's
// first error as it reads when the step runs. When a new attempt has begun by
// then, the step reports nothing.
//
// A download's first failure, whatever the asset's stored state (a download
// that failed after a selection was announced "downloaded", or while paused,
// is still a failed download), ends its attempt, cancels the download and
// posts "AssetDownloadFailedNotification" on the private centre, on the
// caller's thread.
//
// No asset: nothing happens.
// Threading: any thread; returns without waiting for the main-queue step.
void reportError(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset,
                 const AttemptTag& attempt);
// A failure of the attempt of `kind` that runs now: the asset's playback, or
// its video's download.
void reportError(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset,
                 Attempt kind = Attempt::playback);
// A play refused before it began: the playback delegate hears `error` on the
// main queue; the running playback, its error log and the screen stay as
// they are. Any thread.
void reportRefusedPlayback(const OrvuError& error);

}  // namespace orvu
