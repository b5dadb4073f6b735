#include "OrvuFramework/Core/ErrorReporter.hpp"

#include <string>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Streaming/AssetDownloadNotifications.hpp"
#include "OrvuFramework/Streaming/AssetDownloadPosts.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"

namespace orvu {

void reportDownloadError(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset) {
  if (!asset) return;
  asset->logSessionError(error);
  // The download's own first failure ends it, also after a stream of the same
  // asset started the log: otherwise it would read "downloading" for ever.
  if (!asset->takeDownloadFailure()) return;
  asset->cancelDownload();
  postDownloadFailed(error, asset->videoId());
}

void reportError(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset) {
  if (!asset) return;
  if (asset->downloadState() == OrvuAsset::DownloadState::downloading)
    return reportDownloadError(error, asset);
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

}  // namespace orvu
