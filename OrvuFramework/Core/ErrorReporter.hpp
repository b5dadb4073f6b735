#pragma once

#include <memory>

namespace orvu {

class OrvuAsset;
class OrvuError;

// Which of an asset's attempts a failure comes from. An asset may play (online
// or offline) while it downloads: each attempt reports its own first failure
// to its own party, and neither ends or changes the other.
enum class Attempt {
  // The item, its key requests on the streaming session, its resource loader,
  // its retries and quality changes.
  playback,
  // The download task, its key requests on the download session, its
  // resource loader.
  download,
};

// Turns a failure of one of `asset`'s attempts into what the host and the
// viewer see; one failure is reported per attempt.
//
// A playback's errors go into the asset's session error log, and only the
// error that starts the log is reported, on the main queue, to the playback
// delegate, to the controls of the presented player screen ("Error <code>:
// <message>") and to the analytics client, each with the log's first error as
// it reads when the step runs. When a new attempt has reset the log by then,
// or a hand-over has given the player that the asset had to another asset,
// the step reports nothing: its error belongs to an attempt that is over.
//
// A download's first failure, whatever the asset's stored state (a download
// that failed after a selection was announced "downloaded", or while paused,
// is still a failed download), cancels the download and posts
// "AssetDownloadFailedNotification" on the private centre, on the caller's
// thread; its later failures are only written as debug lines.
//
// No asset: nothing happens.
// Threading: any thread; returns without waiting for the main-queue step.
void reportError(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset,
                 Attempt attempt = Attempt::playback);

}  // namespace orvu
