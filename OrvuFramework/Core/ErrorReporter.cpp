/*
 * Routes a failure to the download or the playback path. A download settles on the calling thread
 * under the event gate: its attempt is ended, the download cancelled and the failure posted. A
 * playback logs the error at once and leaves delegate, screen and analytics to a main-queue step,
 * which checks again that the attempt still runs.
 */
#include "OrvuFramework/Core/ErrorReporter.hpp"

#include <string>

#include "OrvuFramework/Core/AttemptRegistry.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Streaming/AssetDownloadPosts.hpp"
#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace orvu {
namespace {

void dropLaterFailure(const OrvuError& error, const OrvuAsset& asset, const AttemptTag& attempt) {
  debugLog(std::string("Later failure of a ") +
           (attempt.kind == Attempt::download ? "download" : "playback") + ", video Id " +
           asset.videoId() + ": " + std::to_string(error.code));
}

void reportDownloadFailure(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset,
                           const AttemptTag& attempt) {
  // A host's cancel on another thread comes wholly before this report, or
  // after it.
  auto section = AssetPersistenceManager::shared()->enterEventGate();
  // Ending the attempt is also the test: a second failure finds it ended and is dropped, so the
  // post below happens once per attempt.
  if (!AttemptRegistry::shared().end(attempt, asset->videoId()))
    return dropLaterFailure(error, *asset, attempt);
  // Comes after the attempt has ended, so a failure reported for that attempt because of this
  // cancel is dropped too.
  asset->cancelDownload();
  postDownloadFailed(error, asset->videoId());
}

void reportPlaybackFailure(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset,
                           const AttemptTag& attempt) {
  auto& attempts = AttemptRegistry::shared();
  if (!attempts.isRunning(attempt, asset->videoId()))
    return dropLaterFailure(error, *asset, attempt);
  // Refused when the asset began another attempt meanwhile; tested and
  // logged in one step with that beginning.
  if (asset->logSessionError(error, attempt) != OrvuAsset::LoggedError::first) return;

  platform::DispatchQueue::main()->async([asset, attempt] {
    // Reads the log afresh instead of capturing the error; a log that is gone or empty by now ends
    // the step.
    auto log = asset->sessionErrorLog();
    if (!log || log->empty()) return;
    const OrvuError& first = log->front();
    // Another play began before this step: the attempt is over for the host.
    if (!AttemptRegistry::shared().isRunning(attempt, asset->videoId()))
      return dropLaterFailure(first, *asset, attempt);

    // The delegate is held weakly: once the host has let it go, the screen and the analytics are
    // still told.
    if (auto delegate = AssetPlaybackManager::shared()->delegate.lock()) {
      delegate->streamLoadErrorWithError(first);
    }
    auto screen = sharedPlayerViewController();
    if (screen->isPresented()) {
      std::string text = "Error " + std::to_string(first.code) + ": " + first.message;
      // A presented screen without a loaded view or controls shows no text, but the analytics call
      // still follows.
      if (screen->isViewLoaded() && screen->playerControl) {
        screen->playerControl->showErrorMessage(text);
      }
    }
    TallyoTrackingManager::shared()->trackError(first, false);
  });
}

}  // namespace

void reportError(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset,
                 const AttemptTag& attempt) {
  if (!asset) return;
  if (attempt.kind == Attempt::download) return reportDownloadFailure(error, asset, attempt);
  reportPlaybackFailure(error, asset, attempt);
}

void reportRefusedPlayback(const OrvuError& error) {
  // Captures the error by value, since the caller's reference may be gone when the step runs.
  platform::DispatchQueue::main()->async([error] {
    if (auto delegate = AssetPlaybackManager::shared()->delegate.lock())
      delegate->streamLoadErrorWithError(error);
  });
}

void reportError(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset, Attempt kind) {
  // Tested here as well, because the tag is read from the asset before the other overload can
  // check it.
  if (!asset) return;
  reportError(error, asset, asset->runningAttempt(kind));
}

}  // namespace orvu
