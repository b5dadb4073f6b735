/*
 * Connects a host's screen to the playback and download machinery for one video. Playback installs
 * the host's closure in the handler, makes the handler the playback manager's delegate and then
 * starts the asset. Downloads take the same handler, whose reports are moved to the main queue
 * before they change the published values. Both paths first need an asset, and the credential form
 * fixed at construction picks the online or download call.
 */
#include "OrvuFramework/Core/OrvuViewManager.hpp"

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/PlaybackHandler.hpp"
#include "OrvuFramework/Core/PlayerOptions.hpp"
#include "OrvuFramework/Core/RuntimeTypeName.hpp"
#include "OrvuFramework/Core/SimulatorNotice.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace orvu {

// Both public constructors delegate here, so the notice is logged once per manager.
OrvuViewManager::OrvuViewManager(std::string videoId, std::string token, TokenType tokenType,
                                 std::string playbackInfo)
    : id_(std::move(videoId)),
      token_(std::move(token)),
      tokenType_(tokenType),
      playbackInfo_(std::move(playbackInfo)),
      handler_(std::make_shared<PlaybackHandler>()) {
  log(kSimulatorNotice, Lumeno::LogLevel::error);
}

OrvuViewManager::OrvuViewManager(std::string videoId, const Otp& otp, std::string playbackInfo)
    : OrvuViewManager(std::move(videoId), otp.value, TokenType::otp, std::move(playbackInfo)) {}

OrvuViewManager::OrvuViewManager(std::string videoId, const Token& token)
    : OrvuViewManager(std::move(videoId), token.value, TokenType::token, std::string()) {}

// Ends the observing now, since the handler may be held elsewhere and outlive the manager. Reports
// already queued find `lifetime_` gone and do nothing.
OrvuViewManager::~OrvuViewManager() {
  handler_->removeDownloadObservers();
}

// Returns a shared copy, so the caller's asset stays alive even if setAsset() replaces it
// meanwhile.
std::shared_ptr<OrvuAsset> OrvuViewManager::asset() const {
  std::lock_guard lock(assetMutex_);
  return asset_;
}

void OrvuViewManager::setAsset(std::shared_ptr<OrvuAsset> asset) {
  std::lock_guard lock(assetMutex_);
  asset_ = std::move(asset);
}

// `typeid(*this)` gives the dynamic type, so calls on a subclass are counted under the subclass's
// name.
void OrvuViewManager::countApiUsage(std::string_view signature) const {
  TallyoTrackingManager::shared()->recordApiUsage(unqualifiedTypeName(typeid(*this)) + "." +
                                                  std::string(signature));
}

void OrvuViewManager::initiatePlayback(OnReadyToPlay onReadyToPlay) {
  countApiUsage("initiatePlayback(onReadyToPlay:)");
  auto asset = this->asset();
  if (!asset) {
    onReadyToPlay(std::nullopt, OrvuError(OrvuErrorDefined::assetNotLoaded));
    return;
  }
  // The closure captures only the host's callback, not `this`, so a late player report cannot
  // touch a destroyed manager. It and the delegate are set before play starts so that no early
  // report is missed.
  handler_->setGetPlayer(
      [onReadyToPlay = std::move(onReadyToPlay)](std::shared_ptr<platform::AVPlayer> player,
                                                 std::optional<OrvuError> error) {
        if (player) {
          onReadyToPlay(PlayerView(std::move(player)), std::move(error));
        } else {
          onReadyToPlay(std::nullopt, OrvuError(OrvuErrorDefined::assetNotLoaded));
        }
      });
  crashReportingPreamble();
  AssetPlaybackManager::shared()->delegate = handler_;
  // The downloaded state is checked before the token type because offline playback uses no
  // credentials.
  if (asset->downloadState() == OrvuAsset::DownloadState::downloaded) {
    asset->playOffline();
  } else if (tokenType_ == TokenType::otp) {
    asset->playOnline(Otp{token_}, playbackInfo_);
  } else {
    asset->playOnline(Token{token_});
  }
}

void OrvuViewManager::initiateDownload() {
  countApiUsage("initiateDownload()");
  auto asset = this->asset();
  if (!asset) {
    downloadError = OrvuError(OrvuErrorDefined::assetNotLoaded);
    return;
  }
  // Reports come from any thread; `this` is touched only on the main queue,
  // where the manager is destroyed, and only while it lives.
  handler_->setGetDownloadInfo([this, alive = std::weak_ptr<int>(lifetime_)](
                                   std::optional<OrvuAsset::DownloadState> state,
                                   std::optional<double> fraction, std::optional<OrvuError> error) {
    // The weak pointer is tested inside the queued block, not when the report arrives, because the
    // manager can be destroyed between the two.
    platform::DispatchQueue::main()->async([this, alive, state, fraction, error] {
      if (!alive.lock()) return;
      // Every report assigns all three, so each announces a change.
      downloadState = state ? state : downloadState.value();
      // A report carries only what changed: a progress report of 0.4 has no state, so the current
      // state is assigned again, the percentage becomes 0.4 and an earlier downloadError is
      // cleared.
      percentDownload = fraction ? fraction : percentDownload.value();
      downloadError = error;
    });
  });
  auto qualities = asset->videoQualities();
  if (qualities.empty()) {
    downloadError = OrvuError(OrvuErrorDefined::noVideoQualityFound);
    return;
  }
  // Observe before starting: a start can report its first state, or its
  // failure, before it returns.
  handler_->addDownloadObservers(asset);
  // `front()` is valid here because an empty list has already returned above.
  if (tokenType_ == TokenType::otp) {
    asset->startDownload(Otp{token_}, playbackInfo_, qualities.front());
  } else {
    asset->startDownload(Token{token_}, qualities.front());
  }
}

// Leaves downloadError as it was; only state and progress go back to their starting values.
void OrvuViewManager::resetDownloadValues() {
  downloadState = OrvuAsset::DownloadState(OrvuAsset::DownloadState::notDownloaded);
  percentDownload = 0.0;
}

void OrvuViewManager::deleteDownload() {
  countApiUsage("deleteDownload()");
  if (auto asset = this->asset()) asset->deleteDownload();
  resetDownloadValues();
}

void OrvuViewManager::cancelDownload() {
  countApiUsage("cancelDownload()");
  if (auto asset = this->asset()) asset->cancelDownload();
  resetDownloadValues();
}

}  // namespace orvu
