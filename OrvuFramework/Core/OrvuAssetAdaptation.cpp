// Quality adaptation of OrvuAsset: switching the running streaming session
// between automatic quality and one pinned quality.

#include <cstdint>
#include <memory>
#include <string_view>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/ErrorReporter.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

namespace orvu {
namespace {

// Returns nothing so that a guard can log and leave in one statement, `return refuse(...)`. A
// refusal made this way is only a warning line; the host gets no error.
void refuse(std::string_view message) {
  log(message, Lumeno::LogLevel::warning);
}

// Keeps a position in the quality list, not a url or bitrate. Without a defaults store nothing is
// written, and the switch goes on all the same.
void storeConservedQuality(std::int64_t index) {
  if (auto defaults = AssetListManager::shared()->userDefaults()) {
    defaults->set(AssetListManager::kConservedQualityKey, platform::PropertyValue(index));
  }
}

}  // namespace

// Every guard comes before the first change, so a refused call leaves the stored quality, the
// session flags and the running item as they were.
void OrvuAsset::enableAutoAdaptation() {
  if (AssetPlaybackManager::shared()->resource.get() != this) {
    return refuse("Current Asset is not in playback state");
  }
  if (!isStreaming()) return refuse("Current Asset is not streaming");
  if (tech() != Tech::fps) return refuse("adaptation change is only supported with FPS playback");
  auto loader = assetResourceLoaderDelegate();
  // A loader with no active quality is already adapting by itself: loadStreamingAsset sets one
  // only for a pinned choice.
  if (!loader || !loader->activeVideoQuality()) {
    return refuse("The requested adaptation is already selected");
  }
  // The reload asks for its keys with the credentials of the session that runs. Without them it
  // could not be licensed, so this case is reported as an error and not just logged.
  if (!onlineCredentials()) {
    return reportError(OrvuError(OrvuErrorDefined::unexpectedCredentialError), shared_from_this());
  }
  // startStreamingSession accepts a stored index only from 0 up to the list's size, so -1 makes a
  // later session start without a pinned quality.
  storeConservedQuality(-1);
  switchQuality(nullptr);
  TallyoTrackingManager::shared()->trackEvent(TallyoPlayerEvent::qualityChange);
}

void OrvuAsset::enableManualAdaptation(const std::shared_ptr<VideoQuality>& quality) {
  if (!quality) return;
  if (AssetPlaybackManager::shared()->resource.get() != this) {
    return refuse("Current Asset is not in playback state");
  }
  if (!isStreaming()) return refuse("Current Asset is not streaming");
  auto loader = assetResourceLoaderDelegate();
  auto active = loader ? loader->activeVideoQuality() : nullptr;
  // Compared by url, so a different object for the same rendition also counts as already selected.
  if (active && active->url() == quality->url()) {
    return refuse("The requested adaptation is already selected");
  }
  if (tech() != Tech::fps) return refuse("adaptation change is only supported with FPS playback");
  if (!onlineCredentials()) {
    return reportError(OrvuError(OrvuErrorDefined::unexpectedCredentialError), shared_from_this());
  }
  auto qualities = getVideoQualities();
  for (std::size_t index = 0; index < qualities.size(); ++index) {
    if (qualities[index] == quality) {
      // Choosing the third entry stores 2. startStreamingSession later uses the number as an index
      // into videoQualities(), and only when the player configuration conserves quality and the
      // caller passed no default.
      storeConservedQuality(static_cast<std::int64_t>(index));
      break;
    }
  }
  switchQuality(quality);
  TallyoTrackingManager::shared()->trackEvent(TallyoPlayerEvent::qualityChange,
                                              nlohmann::json{{"bitrate", quality->bitrate()}});
}

// A null quality means automatic. The new attempt must begin before loadStreamingAsset runs,
// because that call ties its new loader to whichever attempt is then current. The lock covers the
// flags and the attempt only, not the load.
void OrvuAsset::switchQuality(const std::shared_ptr<VideoQuality>& quality) {
  {
    std::lock_guard lock(mutex_);
    isQualityChanged_ = true;
    isRetry_ = false;
    // The reload is a load of its own: its failure is heard even after the
    // item it replaces failed and was reported.
    beginPlaybackAttemptLocked();
  }
  loadStreamingAsset(quality);
  // The overlay waits for the new item; the playback manager turns it back on.
  auto screen = sharedPlayerViewController();
  if (screen->isViewLoaded() && screen->playerControl) {
    screen->playerControl->setUserInteractionEnabled(false);
  }
}

}  // namespace orvu
