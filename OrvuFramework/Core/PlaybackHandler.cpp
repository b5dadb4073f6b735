/*
 * Relays playback and download events to two replaceable closures. Download notifications arrive
 * through the default centre, are parsed, matched against the observed asset's video id and then
 * handed to the download closure. Playback events come in as delegate calls and go to the player
 * closure. One mutex guards the closures, the asset and the registrations, and it is released
 * before a closure or the notification centre is called, so either may call back into the handler.
 */
#include "OrvuFramework/Core/PlaybackHandler.hpp"

#include <string>

#include "OrvuFramework/Streaming/AssetDownloadNotifications.hpp"

namespace orvu {
namespace {

using Keys = OrvuAsset::Keys;

template <class T>
std::optional<T> entry(const platform::Notification& notification, std::string_view key) {
  return platform::userInfoValue<T>(notification.userInfo, std::string(key));
}

}  // namespace

// The centre's blocks hold the handler only weakly, so they do not delay this destructor, but
// their registrations would stay in the centre if not removed here.
PlaybackHandler::~PlaybackHandler() {
  removeDownloadObservers();
}

// A report that has already copied the earlier closure still runs that one.
void PlaybackHandler::setGetPlayer(GetPlayer getPlayer) {
  std::lock_guard lock(mutex_);
  getPlayer_ = std::move(getPlayer);
}

void PlaybackHandler::setGetDownloadInfo(GetDownloadInfo getDownloadInfo) {
  std::lock_guard lock(mutex_);
  getDownloadInfo_ = std::move(getDownloadInfo);
}

std::shared_ptr<OrvuAsset> PlaybackHandler::asset() const {
  std::lock_guard lock(mutex_);
  return asset_;
}

void PlaybackHandler::addDownloadObservers(const std::shared_ptr<OrvuAsset>& forAsset) {
  using Handle = void (PlaybackHandler::*)(const platform::Notification&);
  const std::pair<const char*, Handle> routes[] = {
      {AssetDownloadProgressNotification, &PlaybackHandler::handleDownloadProgress},
      {AssetDownloadStateChangedNotification, &PlaybackHandler::handleDownloadStateChange},
      {AssetDownloadFailedNotification, &PlaybackHandler::handleDownloadFailed},
  };
  {
    // The asset is set before registering, so a notification that arrives during the loop can
    // already be matched.
    std::lock_guard lock(mutex_);
    asset_ = forAsset;
  }
  auto center = platform::NotificationCenter::defaultCenter();
  for (const auto& [name, handle] : routes) {
    // The block locks its weak pointer for the length of the call, which keeps the handler alive
    // while it runs. This needs a handler owned by a shared_ptr; otherwise the weak pointer is
    // empty and notifications are dropped.
    auto token = center->addObserver(
        name, nullptr, nullptr,
        [weak = weak_from_this(), handle = handle](const platform::Notification& notification) {
          if (auto self = weak.lock()) (self.get()->*handle)(notification);
        });
    std::lock_guard lock(mutex_);
    observers_.push_back(std::move(token));
  }
}

// Swapping the list out under the lock gives each token to one caller only, so a repeated or
// concurrent call finds an empty list. The asset stays set.
void PlaybackHandler::removeDownloadObservers() {
  std::vector<platform::NotificationCenter::Token> observers;
  {
    std::lock_guard lock(mutex_);
    observers.swap(observers_);
  }
  auto center = platform::NotificationCenter::defaultCenter();
  for (const auto& token : observers) center->removeObserver(token);
}

// Returns a copy of the closure for use after the lock is released. The result is null when the id
// is missing or differs, or when no closure is set, so callers test it before calling.
PlaybackHandler::GetDownloadInfo PlaybackHandler::reportTarget(
    const platform::Notification& notification) const {
  auto videoId = entry<std::string>(notification, Keys::videoId);
  std::lock_guard lock(mutex_);
  if (!asset_ || !videoId || *videoId != asset_->videoId()) return nullptr;
  return getDownloadInfo_;
}

void PlaybackHandler::handleDownloadStateChange(const platform::Notification& notification) {
  auto raw = entry<std::string>(notification, Keys::downloadState);
  auto state = raw ? OrvuAsset::DownloadState::fromRawValue(*raw) : std::nullopt;
  if (!state) return;
  // Only the own video's completion ends the observing: another video's
  // must not cut this one's reports off.
  auto report = reportTarget(notification);
  if (!report) return;
  // The observers go before the report is made, so registrations that the closure adds for a new
  // download are not removed with the old ones. `report` is already a copy and still works.
  if (*state == OrvuAsset::DownloadState::downloaded) removeDownloadObservers();
  report(state, std::nullopt, std::nullopt);
}

void PlaybackHandler::handleDownloadProgress(const platform::Notification& notification) {
  auto fraction = entry<double>(notification, Keys::percentDownloaded);
  if (!fraction) return;
  if (auto report = reportTarget(notification)) report(std::nullopt, fraction, std::nullopt);
}

// Both entries are required: a message without a code, or a code without a message, is not
// reported.
void PlaybackHandler::handleDownloadFailed(const platform::Notification& notification) {
  auto message = entry<std::string>(notification, Keys::message);
  auto code = entry<std::int64_t>(notification, Keys::code);
  if (!message || !code) return;
  if (auto report = reportTarget(notification)) {
    report(std::nullopt, std::nullopt, OrvuError(*message, *code));
  }
}

// Copies the closure so that it runs unlocked; it may then call setGetPlayer(), which would
// deadlock on the held mutex.
void PlaybackHandler::reportPlayer(const std::shared_ptr<platform::AVPlayer>& player,
                                   std::optional<OrvuError> error) {
  GetPlayer getPlayer;
  {
    std::lock_guard lock(mutex_);
    getPlayer = getPlayer_;
  }
  if (getPlayer) getPlayer(player, std::move(error));
}

void PlaybackHandler::streamPlaybackManagerWithPlayerReadyToPlay(
    const std::shared_ptr<platform::AVPlayer>& player) {
  reportPlayer(player, std::nullopt);
}

// Item changes are not passed on; the player closure hears only of readiness and load errors.
void PlaybackHandler::streamPlaybackManagerWithPlayerCurrentItemDidChange(
    const std::shared_ptr<platform::AVPlayer>&) {}

void PlaybackHandler::streamLoadErrorWithError(const OrvuError& error) {
  reportPlayer(nullptr, error);
}

}  // namespace orvu
