/*
 * Numbers attempts from one rising counter and tells whether a tag is still current by comparing
 * its number with the one stored for the player or the video. A new start overwrites that number
 * and an ending clears it, so tags handed out earlier go stale without being tracked.
 */
#include "OrvuFramework/Core/AttemptRegistry.hpp"

#include "Platform/Dispatch/PerLaunch.hpp"

namespace orvu {

AttemptRegistry& AttemptRegistry::shared() {
  static auto* instance = new platform::PerLaunch<AttemptRegistry>();
  return instance->get();
}

AttemptTag AttemptRegistry::beginPlayback(std::weak_ptr<OrvuAsset> owner) {
  std::lock_guard lock(mutex_);
  // Playbacks and downloads share the counter, as in playback 1, download 2, playback 3.
  // Incrementing first keeps 0 free to mean none.
  playback_ = ++lastNumber_;
  playbackOwner_ = std::move(owner);
  return {Attempt::playback, playback_};
}

std::shared_ptr<OrvuAsset> AttemptRegistry::runningPlaybackOwner() const {
  std::lock_guard lock(mutex_);
  return playback_ == 0 ? nullptr : playbackOwner_.lock();
}

AttemptTag AttemptRegistry::beginDownload(const std::string& videoId) {
  std::lock_guard lock(mutex_);
  auto number = ++lastNumber_;
  downloads_[videoId] = number;
  return {Attempt::download, number};
}

AttemptTag AttemptRegistry::runningDownload(const std::string& videoId) const {
  std::lock_guard lock(mutex_);
  auto found = downloads_.find(videoId);
  return {Attempt::download, found == downloads_.end() ? 0 : found->second};
}

bool AttemptRegistry::isRunning(const AttemptTag& tag, const std::string& videoId) const {
  std::lock_guard lock(mutex_);
  return isRunningLocked(tag, videoId);
}

bool AttemptRegistry::isRunningLocked(const AttemptTag& tag, const std::string& videoId) const {
  if (tag.number == 0) return false;
  if (tag.kind == Attempt::playback) return tag.number == playback_;
  auto found = downloads_.find(videoId);
  return found != downloads_.end() && found->second == tag.number;
}

void AttemptRegistry::endDownload(const std::string& videoId) {
  std::lock_guard lock(mutex_);
  downloads_.erase(videoId);
}

bool AttemptRegistry::end(const AttemptTag& tag, const std::string& videoId) {
  std::lock_guard lock(mutex_);
  // Check and clearing share one lock, so of two callers with the same tag only the first gets
  // true. Calling isRunning() here would lock mutex_ twice.
  if (!isRunningLocked(tag, videoId)) return false;
  if (tag.kind == Attempt::playback) {
    playback_ = 0;
    playbackOwner_.reset();
  } else {
    downloads_.erase(videoId);
  }
  return true;
}

}  // namespace orvu
