// The streaming session of OrvuAsset: the play calls and the streaming load.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Core/ErrorReporter.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Core/PlayerOptions.hpp"
#include "OrvuFramework/Core/RuntimeTypeName.hpp"
#include "OrvuFramework/Core/TraceLine.hpp"
#include "OrvuFramework/Core/WholeSeconds.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"
#include "OrvuFramework/Streaming/ContentKeyManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Foundation/URL.hpp"

namespace orvu {
namespace {

constexpr std::string_view kPlayWithOtp =
    "playOnline(otp:playbackInfo:defaultVideoQuality:playerOptions:)";
constexpr std::string_view kPlayWithToken = "playOnline(token:defaultVideoQuality:playerOptions:)";
constexpr const char* kLoaderQueueLabel = "orvu.assetResourceLoaderDelegateQueue";

// The clipping the playback manager gets for `requested` on a video of
// `duration` seconds: none when the window is empty or starts past the end;
// cut at the end when it runs past it.
std::shared_ptr<Clipping> fittedClipping(const std::shared_ptr<Clipping>& requested,
                                         double duration) {
  double start = requested->clipStart() ? requested->clipStart()->seconds() : 0;
  double end = requested->clipEnd() ? requested->clipEnd()->seconds() : 0;
  if (!(start < end) || start > duration) return nullptr;
  if (end <= duration) return requested;
  // A duration that has no whole seconds (NaN never gets here; an infinite
  // or negative one may) cuts nothing into an integer: the window is refused.
  auto wholeStart = wholeSeconds(start);
  auto wholeEnd = wholeSeconds(duration);
  if (!wholeStart || !wholeEnd || *wholeStart < 0 || *wholeEnd < 0) return nullptr;
  return std::make_shared<Clipping>(std::nullopt, static_cast<std::uint64_t>(*wholeStart),
                                    static_cast<std::uint64_t>(*wholeEnd),
                                    requested->clipped().value_or(false));
}

// A replaced object's fps keys would be asked of the registered object of
// its video, which holds none of its credentials: the play fails at once.
bool refusedAsReplaced(const OrvuAsset& asset) {
  auto tech = asset.tech();
  if (!tech || *tech != Tech::fps || !AssetListManager::shared()->isReplaced(asset)) return false;
  reportRefusedPlayback(OrvuError(OrvuErrorDefined::unexpectedCredentialError));
  return true;
}

}  // namespace

void OrvuAsset::playOnline(const Otp& otp, const std::string& playbackInfo,
                           const std::shared_ptr<VideoQuality>& defaultVideoQuality,
                           const std::shared_ptr<PlayerOptions>& playerOptions) {
  auto manifest = manifestUrl();
  if (!manifest || manifest->find(':') == std::string::npos) return;
  countApiUsage(kPlayWithOtp);
  log(traceLine(kPlayWithOtp, unqualifiedTypeName(typeid(*this))), Lumeno::LogLevel::info);
  if (refusedAsReplaced(*this)) return;
  startStreamingSession(Credentials{otp.value, playbackInfo, std::nullopt, TokenType::otp},
                        defaultVideoQuality, playerOptions);
}

void OrvuAsset::playOnline(const Token& token,
                           const std::shared_ptr<VideoQuality>& defaultVideoQuality,
                           const std::shared_ptr<PlayerOptions>& playerOptions) {
  countApiUsage(kPlayWithToken);
  log(traceLine(kPlayWithToken, unqualifiedTypeName(typeid(*this))), Lumeno::LogLevel::info);
  if (refusedAsReplaced(*this)) return;
  startStreamingSession(Credentials{token.value, std::nullopt, std::nullopt, TokenType::token},
                        defaultVideoQuality, playerOptions);
}

void OrvuAsset::startStreamingSession(Credentials credentials,
                                      const std::shared_ptr<VideoQuality>& defaultVideoQuality,
                                      const std::shared_ptr<PlayerOptions>& playerOptions) {
  {
    std::lock_guard lock(mutex_);
    isStreaming_ = true;
    // In one step: a key request of the replaced playback never reads these.
    onlineCredentials_ = std::move(credentials);
    beginPlaybackAttemptLocked();
    isQualityChanged_ = false;
    isRetry_ = false;
    retryAttempt_ = 0;
    shouldRetryRecoverableErrors_ = fallbackLicenseServers_ && !fallbackLicenseServers_->empty();
  }

  auto startQuality = defaultVideoQuality;
  if (!startQuality) {
    auto config = playerConfig();
    if (config && (*config)->conserveQualityAcrossSession) {
      auto index = AssetListManager::shared()->getConservedQuality();
      auto qualities = videoQualities();
      if (index && *index >= 0 && static_cast<std::uint64_t>(*index) < qualities.size()) {
        startQuality = qualities[static_cast<std::size_t>(*index)];
      }
    }
  }
  const bool anotherVideoBefore = AssetPlaybackManager::shared()->resource != shared_from_this();
  loadStreamingAsset(startQuality);

  applyClippingOf(playerOptions, anotherVideoBefore);
  TallyoTrackingManager::shared()->createSessionForAsset(
      shared_from_this(), AssetPlaybackManager::shared()->player, TallyoSourceType::streaming);
}

void OrvuAsset::applyClippingOf(const std::shared_ptr<PlayerOptions>& playerOptions,
                                bool anotherVideoBefore) const {
  auto manager = AssetPlaybackManager::shared();
  if (!playerOptions || !playerOptions->clippingModelConfig()) {
    // Another video's window would stop this one where that one's ended.
    if (anotherVideoBefore) manager->clippingsConfig = nullptr;
    return;
  }
  auto fitted = fittedClipping(playerOptions->clippingModelConfig(), duration().value_or(0));
  if (fitted) {
    manager->applyClipping(fitted);
  } else {
    manager->clippingsConfig = nullptr;
  }
}

void OrvuAsset::loadStreamingAsset(const std::shared_ptr<VideoQuality>& videoQuality) {
  auto manifest = manifestUrl();
  auto schemeEnd = manifest ? manifest->find(':') : std::string::npos;
  auto tech = this->tech();
  if (schemeEnd == std::string::npos || !tech) {
    log("cannot stream video Id " + videoId_ + ": no manifest URL with a scheme, or no tech",
        Lumeno::LogLevel::error);
    return;
  }
  auto streamUrl = platform::URL::string(std::string(AssetResourceLoaderDelegate::mainScheme) +
                                         manifest->substr(schemeEnd));
  if (!streamUrl) {
    log("cannot stream video Id " + videoId_ + ": the manifest URL is not a URL",
        Lumeno::LogLevel::error);
    return;
  }

  // A quality switch or a retry's reload belongs to the attempt that runs,
  // and asks with its credentials.
  const auto owner = runningAttemptWithCredentials(Attempt::playback);
  auto loader = std::make_shared<AssetResourceLoaderDelegate>(owner.attempt);
  setAssetResourceLoaderDelegate(loader);
  auto loaderQueue = platform::DispatchQueue::make(kLoaderQueueLabel);
  for (const auto& quality : videoQualities()) {
    bool chosen = videoQuality && quality == videoQuality;
    quality->setActive(chosen);
    if (chosen) loader->setActiveVideoQuality(quality);
  }

  auto urlAsset = platform::AVURLAsset::make(*streamUrl);
  auto self = shared_from_this();
  loader->setAsset(self);
  if (platform::ProcessInfo::isOperatingSystemAtLeast({18, 0, 0}))
    urlAsset->resourceLoader()->setSendsCommonMediaClientDataAsHTTPHeaders(true);
  urlAsset->resourceLoader()->setDelegate(loader, loaderQueue);

  auto keys = ContentKeyManager::shared();
  keys->contentKeyDelegate->shouldAlwaysProvideOnlineKey = true;
  if (*tech == Tech::fps) {
    log("playing fps video Id " + videoId_, Lumeno::LogLevel::info);
    keys->contentKeySession->addContentKeyRecipient(urlAsset);
  } else {
    log("playing cbcsi video Id " + videoId_, Lumeno::LogLevel::info);
    if (const auto& credentials = owner.online) {
      loader->setToken(credentials->token);
      loader->setPlaybackInfo(credentials->playbackInfo);
      loader->setTokenType(credentials->tokenType);
    }
    std::optional<std::string> licenseUrl = licenseServer();
    if (isRetry().value_or(false)) {
      auto fallbacks = fallbackLicenseServers();
      auto index = retryAttempt() - 1;
      licenseUrl.reset();
      if (fallbacks && index >= 0 && static_cast<std::uint64_t>(index) < fallbacks->size()) {
        licenseUrl = (*fallbacks)[static_cast<std::size_t>(index)];
      }
    }
    loader->setLicenseUrl(licenseUrl);
    auto ids = keyIds();
    if (!ids.empty()) loader->setContentKeyId(ids.front());
  }
  // Last: the player loads the new item at once, and its key request must
  // find the key session or the loader's credentials in place.
  AssetPlaybackManager::shared()->handOver(self, urlAsset);
}

}  // namespace orvu
