// The download operations of OrvuAsset.

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/RuntimeTypeName.hpp"
#include "OrvuFramework/Core/TraceLine.hpp"
#include "OrvuFramework/Streaming/AssetDownloadPosts.hpp"
#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "OrvuFramework/Streaming/ContentKeyManager.hpp"

namespace orvu {
namespace {

constexpr std::string_view kStartWithOtp = "startDownload(otp:playbackInfo:videoQuality:)";
constexpr std::string_view kStartWithToken = "startDownload(token:videoQuality:)";

}  // namespace

void OrvuAsset::startDownload(const Otp& otp, const std::string& playbackInfo,
                              const std::shared_ptr<VideoQuality>& videoQuality) {
  countApiUsage(kStartWithOtp);
  startDownloadIfAllowed(Credentials{otp.value, playbackInfo, std::nullopt, TokenType::otp},
                         kStartWithOtp, videoQuality);
}

void OrvuAsset::startDownload(const Token& token,
                              const std::shared_ptr<VideoQuality>& videoQuality) {
  countApiUsage(kStartWithToken);
  startDownloadIfAllowed(Credentials{token.value, std::nullopt, std::nullopt, TokenType::token},
                         kStartWithToken, videoQuality);
}

void OrvuAsset::startDownloadIfAllowed(Credentials credentials, std::string_view signature,
                                       const std::shared_ptr<VideoQuality>& videoQuality) {
  log(traceLine(signature, unqualifiedTypeName(typeid(*this))), Lumeno::LogLevel::info);
  auto tech = this->tech();
  if (!tech || *tech != Tech::fps) {
    postDownloadFailed(OrvuError(OrvuErrorDefined::downloadIsOnlySupportedWithFPSConfig), videoId_);
    return;
  }
  if (downloadState() != DownloadState::notDownloaded) {
    log("this asset is not in notDownlaoded state", Lumeno::LogLevel::warning);
    return;
  }
  // Key delivery answers only the registered object of the video: a start
  // here would end the newer object's download, or make a second copy with
  // a kept key. It fails alone and changes nothing of the video's download.
  if (AssetListManager::shared()->isReplaced(*this)) {
    postDownloadFailed(OrvuError(OrvuErrorDefined::unexpectedCredentialError), videoId_);
    return;
  }
  // A new attempt begins only now: a refused start leaves a running
  // download's first failure still to report, once.
  {
    // In one step: a key request of the cancelled attempt never reads these.
    std::lock_guard lock(mutex_);
    beginDownloadAttempt();
    offlineCredentials_ = std::move(credentials);
  }
  beginDownload(videoQuality);
}

void OrvuAsset::beginDownload(const std::shared_ptr<VideoQuality>& videoQuality) {
  for (const auto& quality : videoQualities()) quality->setActiveForDownload(false);
  if (videoQuality) videoQuality->setActiveForDownload(true);
  setPercentDownload(0);
  // The stored state follows through the registry's relay; an offline play's
  // "not downloaded" of a missing copy comes wholly before or after it.
  AssetPersistenceManager::shared()->announceStart(videoId_);
  auto keyDelegate = ContentKeyManager::shared()->contentKeyDelegate;
  keyDelegate->shouldAlwaysProvideOnlineKey = false;
  auto self = shared_from_this();
  AssetListManager::shared()->addPendingContentKeyRequest(self);
  keyDelegate->requestPersistableContentKeys(self);
}

void OrvuAsset::pauseDownload() {
  constexpr std::string_view signature = "pauseDownload()";
  countApiUsage(signature);
  log(traceLine(signature, unqualifiedTypeName(typeid(*this))), Lumeno::LogLevel::info);
  // By the state last announced for the video, whichever of its objects is
  // called.
  if (!AssetPersistenceManager::shared()->pauseDownloadIfRunning(shared_from_this()))
    log("this asset is not in downloading state", Lumeno::LogLevel::warning);
}

void OrvuAsset::resumeDownload() {
  constexpr std::string_view signature = "resumeDownload()";
  countApiUsage(signature);
  log(traceLine(signature, unqualifiedTypeName(typeid(*this))), Lumeno::LogLevel::info);
  if (!AssetPersistenceManager::shared()->resumeDownloadIfSuspended(shared_from_this()))
    log("this asset is not in paused state", Lumeno::LogLevel::warning);
}

void OrvuAsset::cancelDownload() {
  countApiUsage("cancelDownload()");
  auto self = shared_from_this();
  // So that a later keys-saved notification starts nothing.
  AssetListManager::shared()->removeAssetFromPendingKeyRequest(self);
  AssetPersistenceManager::shared()->cancelDownload(self);
}

void OrvuAsset::deleteDownload() {
  countApiUsage("deleteDownload()");
  AssetPersistenceManager::shared()->deleteAsset(shared_from_this());
}

OrvuAsset::DownloadState OrvuAsset::getDownloadState() {
  countApiUsage("getDownloadState()");
  return AssetPersistenceManager::shared()->downloadState(shared_from_this());
}

}  // namespace orvu
