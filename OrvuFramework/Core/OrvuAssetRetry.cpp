// The retries of a streaming session on the fallback licence servers.

#include <memory>

#include "OrvuFramework/Core/ErrorReporter.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchTime.hpp"

namespace orvu {

namespace {

constexpr double kRetryDelaySeconds = 5.0;

// A missing list and an empty one both count as 0, which makes canRetry refuse.
std::size_t fallbackCount(const OrvuAsset& asset) {
  auto fallbacks = asset.fallbackLicenseServers();
  return fallbacks ? fallbacks->size() : 0;
}

}  // namespace

// With two fallback servers, retryAttempt 0 and 1 may retry and 2 may not. Error codes from 2001
// to 2999 are never retried; 2000 and 3000 still can be.
bool OrvuAsset::canRetry(const OrvuError& error) const {
  if (!shouldRetryRecoverableErrors().value_or(false)) return false;
  if (retryAttempt() < 0 || static_cast<std::size_t>(retryAttempt()) >= fallbackCount(*this)) {
    return false;
  }
  return error.code < 2001 || error.code > 2999;
}

// The counter goes up before the reload because loadStreamingAsset, for a non-fps stream, takes
// the server at retryAttempt - 1: the first retry is attempt 1 and uses entry 0. With two servers
// a third attempt reports excessRetryAttempted instead.
void OrvuAsset::retryWithFallbackLicenseServer() {
  std::int64_t attempt = 0;
  {
    std::lock_guard lock(mutex_);
    isRetry_ = true;
    isQualityChanged_ = false;
    beginPlaybackAttemptLocked();
    attempt = ++retryAttempt_;
  }
  auto self = shared_from_this();
  if (attempt < 0 || fallbackCount(*this) < static_cast<std::size_t>(attempt)) {
    reportError(OrvuError(OrvuErrorDefined::excessRetryAttempted), self);
    return;
  }
  // The stream that failed: a reload is only for it.
  std::weak_ptr<platform::AVURLAsset> failedStream = AssetPlaybackManager::shared()->urlAsset;
  platform::DispatchQueue::main()->asyncAfter(
      platform::DispatchTime::now() + kRetryDelaySeconds, [self, failedStream] {
        auto manager = AssetPlaybackManager::shared();
        // Another asset or stream may have taken over during the delay, and then the retry is
        // dropped.
        if (manager->resource != self || manager->urlAsset != failedStream.lock()) return;
        self->reloadWithActiveQuality();
      });
}

// Reads the active flags before loadStreamingAsset rewrites them, so a pinned quality survives the
// retry; with none active the reload is automatic.
void OrvuAsset::reloadWithActiveQuality() {
  std::shared_ptr<VideoQuality> active;
  for (const auto& quality : videoQualities()) {
    if (quality->active()) {
      active = quality;
      break;
    }
  }
  loadStreamingAsset(active);
}

}  // namespace orvu
