#include "OrvuFramework/Core/ErrorReporter.hpp"

#include <string>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Streaming/AssetDownloadPosts.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace orvu {
namespace {

void reportDownloadFailure(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset) {
  if (!asset->takeDownloadFailure()) {
    debugLog("Later failure of a download, video Id " + asset->videoId() + ": " +
             std::to_string(error.code));
    return;
  }
  asset->cancelDownload();
  postDownloadFailed(error, asset->videoId());
}

void reportPlaybackFailure(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset) {
  // Test and start-or-append in one step with the resets of a new attempt.
  if (!asset->logSessionError(error)) return;

  // A playback that another video replaces before the step runs is over for
  // the host.
  const bool replacedBefore = AssetPlaybackManager::shared()->wasReplaced(asset);
  platform::DispatchQueue::main()->async([asset, replacedBefore] {
    auto log = asset->sessionErrorLog();
    if (!log || log->empty()) return;
    if (!replacedBefore && AssetPlaybackManager::shared()->wasReplaced(asset)) {
      debugLog("Error of a replaced playback not reported, video Id " + asset->videoId());
      return;
    }
    const OrvuError& first = log->front();

    if (auto delegate = AssetPlaybackManager::shared()->delegate.lock()) {
      delegate->streamLoadErrorWithError(first);
    }
    auto screen = sharedPlayerViewController();
    if (screen->isPresented()) {
      std::string text = "Error " + std::to_string(first.code) + ": " + first.message;
      if (screen->isViewLoaded() && screen->playerControl) {
        screen->playerControl->showErrorMessage(text);
      }
    }
    TallyoTrackingManager::shared()->trackError(first, false);
  });
}

}  // namespace

void reportError(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset, Attempt attempt) {
  if (!asset) return;
  if (attempt == Attempt::download) return reportDownloadFailure(error, asset);
  reportPlaybackFailure(error, asset);
}

}  // namespace orvu
