#pragma once

#include <memory>

namespace orvu {

class OrvuAsset;
class OrvuError;

// Turns a failure of `asset`'s current attempt into what the host and the
// viewer see; one failure is reported per attempt.
//
// Every error goes into the asset's session error log. While the asset is
// downloading, the download's first failure is reported, whatever the log
// held before (a stream of the same asset may have started it): the download
// is cancelled and "AssetDownloadFailedNotification" is posted on the private
// centre (on the caller's thread). Otherwise only the error that starts the
// log is reported, on the main queue, to the playback delegate, to the
// controls of the presented player screen ("Error <code>: <message>") and to
// the analytics client, each with the log's first error as it reads when the
// step runs. When a new attempt has reset the log by then, or a hand-over has
// given the player that the asset had to another asset, the step reports
// nothing: its error belongs to an attempt that is over. No asset: nothing
// happens.
//
// Threading: any thread; returns without waiting for the main-queue step.
void reportError(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset);

// The download branch of reportError, whatever the asset's stored state (a
// download that failed after a selection was announced "downloaded", or while
// paused, is still a failed download): the download's first failure cancels
// it and posts "AssetDownloadFailedNotification".
void reportDownloadError(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset);

}  // namespace orvu
