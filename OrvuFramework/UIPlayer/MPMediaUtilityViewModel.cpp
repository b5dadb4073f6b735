#include "OrvuFramework/UIPlayer/MPMediaUtilityViewModel.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <mutex>

#include "OrvuFramework/Core/AnswerLimits.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchSemaphore.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/URLSession.hpp"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.hpp"
#include "Platform/UIKit/UIImage.hpp"

namespace orvu {

using platform::MPNowPlayingInfo;
using platform::MPNowPlayingInfoCenter;
using platform::MPRemoteCommandCenter;
using platform::MPRemoteCommandEvent;
using Status = platform::MPRemoteCommandHandlerStatus;

namespace {

// Runs `work` with the delegate while the view model and its delegate live.
template <class Link, class Work>
void withDelegate(const std::weak_ptr<Link>& weak, Work work) {
  auto link = weak.lock();
  if (!link) return;
  if (auto delegate = link->delegate.lock()) work(*delegate);
}

// Seconds, as the library's other requests: the idle time-out, and the
// deadline of a whole load, which a server sending a byte now and then would
// otherwise stretch without end.
constexpr double kArtworkTimeout = 60;
constexpr double kArtworkDeadline = 60;

// The now-playing updates so far, and the lock that makes checking the
// count and publishing one step: a poster load publishes only while no
// newer update was made, so a late poster never brings back the last video.
struct NowPlayingUpdates {
  std::mutex mutex;
  std::uint64_t count = 0;  // guarded by mutex
  // The bridge whose publication shows; none when anyone's (or nothing)
  // shows. Guarded by mutex.
  std::weak_ptr<MPMediaUtilityViewModel::Publisher> shown;
};

NowPlayingUpdates& nowPlayingUpdates() {
  static auto* updates = new platform::PerLaunch<NowPlayingUpdates>;
  return updates->get();
}

std::uint64_t currentNowPlayingUpdate() {
  auto& updates = nowPlayingUpdates();
  std::lock_guard lock(updates.mutex);
  return updates.count;
}

// Publishes `info` (none clears it) as a new update, so that no poster load
// started before publishes after it; returns the update's number. The lock
// is held.
std::uint64_t publishAsNewUpdate(NowPlayingUpdates& updates, std::optional<MPNowPlayingInfo> info) {
  MPNowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::move(info));
  return ++updates.count;
}

// The posters' session, without a URL cache: one for the launch, so that the
// poster of each new item comes over the connection of the last one.
std::shared_ptr<platform::URLSession> artworkSession() {
  static auto* session = new platform::PerLaunch<std::shared_ptr<platform::URLSession>>([] {
    auto configuration = platform::URLSessionConfiguration::defaultConfiguration();
    configuration.urlCache = nullptr;
    return platform::URLSession::make(std::move(configuration));
  });
  return session->get();
}

bool sentBySkipCommand(const MPRemoteCommandEvent& event) {
  return dynamic_cast<const platform::MPSkipIntervalCommand*>(event.command().get()) != nullptr;
}

std::shared_ptr<platform::MPMediaItemArtwork> artworkOf(
    const std::shared_ptr<platform::UIImage>& image) {
  return std::make_shared<platform::MPMediaItemArtwork>(
      image->size(), [image](platform::CGSize) { return image; });
}

}  // namespace

class MPMediaUtilityViewModel::Publisher {
 public:
  bool released = false;  // guarded by the updates' mutex
};

MPMediaUtilityViewModel::MPMediaUtilityViewModel(
    const std::shared_ptr<MPMediaUtilityViewModelDelegate>& delegate)
    : link_(std::make_shared<Link>(Link{delegate})), publisher_(std::make_shared<Publisher>()) {
  addPlayPauseTargets();
}

MPMediaUtilityViewModel::~MPMediaUtilityViewModel() {
  {
    // The screen closed or moved on: what it published leaves the lock
    // screen, with a poster still on its way, and a preparation still
    // queued publishes nothing. Another screen's video stays.
    auto& updates = nowPlayingUpdates();
    std::lock_guard lock(updates.mutex);
    publisher_->released = true;
    auto shown = updates.shown.lock();
    if (!shown || shown == publisher_) {
      updates.shown.reset();
      publishAsNewUpdate(updates, std::nullopt);
    }
  }
  const auto& center = MPRemoteCommandCenter::shared();
  const std::pair<std::shared_ptr<platform::MPRemoteCommand>, const Token*> targets[] = {
      {center.pauseCommand(), &pauseCommandHandler_},
      {center.playCommand(), &playCommandHandler_},
      {center.skipForwardCommand(), &skipForwardCommandHandler_},
      {center.skipBackwardCommand(), &skipBackwardCommandHandler_},
      {center.changePlaybackPositionCommand(), &changePlaybackPositionCommandHandler_},
      {center.changePlaybackRateCommand(), &changePlaybackRateCommandHandler_},
  };
  for (const auto& [command, token] : targets) {
    // Removing without a token would remove every target of the command,
    // the host's included.
    if (*token) command->removeTarget(*token);
  }
}

std::shared_ptr<MPMediaUtilityViewModelDelegate> MPMediaUtilityViewModel::delegate() const {
  return link_->delegate.lock();
}

void MPMediaUtilityViewModel::addPlayPauseTargets() {
  auto& center = MPRemoteCommandCenter::shared();
  std::weak_ptr<Link> weak = link_;
  pauseCommandHandler_ = center.pauseCommand()->addTarget([weak](const MPRemoteCommandEvent&) {
    withDelegate(weak, [](auto& delegate) { delegate.handleRemotePlayback(false); });
    return Status::success;
  });
  playCommandHandler_ = center.playCommand()->addTarget([weak](const MPRemoteCommandEvent&) {
    withDelegate(weak, [](auto& delegate) { delegate.handleRemotePlayback(true); });
    return Status::success;
  });
}

void MPMediaUtilityViewModel::disableUnusedCommands(MPRemoteCommandCenter& center) {
  for (const auto& command :
       {center.stopCommand(), center.nextTrackCommand(), center.previousTrackCommand(),
        center.changeRepeatModeCommand(), center.changeShuffleModeCommand(),
        center.seekBackwardCommand(), center.seekForwardCommand(), center.ratingCommand(),
        center.likeCommand(), center.dislikeCommand(), center.bookmarkCommand(),
        std::shared_ptr<platform::MPRemoteCommand>(center.changePlaybackRateCommand()),
        std::shared_ptr<platform::MPRemoteCommand>(center.skipBackwardCommand()),
        std::shared_ptr<platform::MPRemoteCommand>(center.skipForwardCommand()),
        center.changePlaybackPositionCommand()}) {
    command->setEnabled(false);
  }
}

void MPMediaUtilityViewModel::setupRemoteCommands(
    const std::optional<Meta_PlayerConfigOptions>& playerConfig, double defaultSkipInterval) {
  auto& center = MPRemoteCommandCenter::shared();
  disableUnusedCommands(center);
  const double interval =
      playerConfig ? static_cast<double>((*playerConfig)->skipDuration) : defaultSkipInterval;
  std::weak_ptr<Link> weak = link_;

  auto skipForward = center.skipForwardCommand();
  skipForward->setEnabled(playerConfig ? (*playerConfig)->showForward : true);
  skipForward->setPreferredIntervals({interval});
  skipForwardCommandHandler_ =
      skipForward->addTarget([weak, interval](const MPRemoteCommandEvent& event) {
        withDelegate(weak, [interval](auto& delegate) {
          delegate.handleRemoteCommand(RemoteCommandAction::skipForward(interval));
        });
        return sentBySkipCommand(event) ? Status::success : Status::noSuchContent;
      });

  auto skipBackward = center.skipBackwardCommand();
  skipBackward->setEnabled(playerConfig ? (*playerConfig)->showBackward : true);
  skipBackward->setPreferredIntervals({interval});
  skipBackwardCommandHandler_ = skipBackward->addTarget([weak](const MPRemoteCommandEvent& event) {
    const auto* skip = dynamic_cast<const platform::MPSkipIntervalCommandEvent*>(&event);
    if (!skip) return Status::noSuchContent;
    withDelegate(weak, [skip](auto& delegate) {
      delegate.handleRemoteCommand(RemoteCommandAction::skipBackward(skip->interval()));
    });
    return sentBySkipCommand(event) ? Status::success : Status::noSuchContent;
  });

  auto position = center.changePlaybackPositionCommand();
  position->setEnabled(playerConfig ? (*playerConfig)->showProgressBar : true);
  changePlaybackPositionCommandHandler_ =
      position->addTarget([weak](const MPRemoteCommandEvent& event) {
        const auto* change =
            dynamic_cast<const platform::MPChangePlaybackPositionCommandEvent*>(&event);
        if (!change) return Status::noSuchContent;
        withDelegate(weak, [change](auto& delegate) {
          delegate.handleRemoteCommand(RemoteCommandAction::seek(change->positionTime()));
        });
        return Status::success;
      });
}

void MPMediaUtilityViewModel::setupPlaybackRateCommand(
    const std::vector<std::shared_ptr<PlaybackSpeedOptionType>>& speedOptions, bool isEnabled) {
  auto command = MPRemoteCommandCenter::shared().changePlaybackRateCommand();
  command->setEnabled(isEnabled);
  std::vector<float> rates;
  for (const auto& option : speedOptions) rates.push_back(option->rate());
  command->setSupportedPlaybackRates(std::move(rates));
  std::weak_ptr<Link> weak = link_;
  changePlaybackRateCommandHandler_ = command->addTarget([weak](const MPRemoteCommandEvent& event) {
    const auto* change = dynamic_cast<const platform::MPChangePlaybackRateCommandEvent*>(&event);
    if (!change) return Status::noSuchContent;
    withDelegate(weak, [change](auto& delegate) {
      delegate.handleRemoteCommand(RemoteCommandAction::changeRate(change->playbackRate()));
    });
    return Status::success;
  });
}

void MPMediaUtilityViewModel::updateNowPlayingInfo(
    const std::optional<std::string>& title, const std::shared_ptr<platform::UIImage>& artwork,
    const std::vector<std::string>& posterURLs) {
  updateNowPlayingInfo(title, artwork, posterURLs, nullptr);
}

void MPMediaUtilityViewModel::updateNowPlayingInfo(
    const std::optional<std::string>& title, const std::shared_ptr<platform::UIImage>& artwork,
    const std::vector<std::string>& posterURLs, const std::shared_ptr<Publisher>& publisher) {
  MPNowPlayingInfo info;
  if (title) info[platform::MPMediaItemPropertyTitle] = *title;
  if (artwork) info[platform::MPMediaItemPropertyArtwork] = artworkOf(artwork);
  // Published at once; the poster load gets its own copy.
  std::uint64_t update = 0;
  {
    auto& updates = nowPlayingUpdates();
    std::lock_guard lock(updates.mutex);
    // Checked in one step with the release: a bridge released meanwhile
    // took its screen off the lock screen for good.
    if (publisher && publisher->released) return;
    updates.shown = publisher;
    update = publishAsNewUpdate(updates, info);
  }
  if (!artwork && !posterURLs.empty()) {
    if (auto url = platform::URL::string(posterURLs.front())) {
      platform::DispatchQueue::global()->async(
          [url = *url, info = std::move(info), update] { loadArtwork(url, info, update); });
    }
  }
}

void MPMediaUtilityViewModel::loadArtwork(const platform::URL& url, MPNowPlayingInfo info) {
  loadArtwork(url, std::move(info), currentNowPlayingUpdate());
}

void MPMediaUtilityViewModel::loadArtwork(const platform::URL& url, MPNowPlayingInfo info,
                                          std::uint64_t update) {
  // The URL comes from server data: never a local file or another protocol,
  // and never a read that can hang for ever.
  auto scheme = url.scheme();
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (scheme != "http" && scheme != "https") return;
  auto done = std::make_shared<platform::DispatchSemaphore>(0);
  auto body = std::make_shared<std::optional<platform::Data>>();
  platform::URLRequest request(url, platform::URLRequest::CachePolicy::reloadIgnoringLocalCacheData,
                               kArtworkTimeout);
  request.maximumBodyLength = AnswerLimits::poster;
  auto load = artworkSession()->dataTask(
      request, [done, body](std::optional<platform::Data> data, auto, auto error) {
        if (!error) *body = std::move(data);
        done->signal();
      });
  std::weak_ptr<platform::URLSessionDataTask> pending = load;
  platform::DispatchQueue::global()->asyncAfter(platform::DispatchTime::now() + kArtworkDeadline,
                                                [pending] {
                                                  if (auto late = pending.lock()) late->cancel();
                                                });
  load->resume();
  done->wait();
  const auto& bytes = *body;
  if (!bytes) return;
  auto image = platform::UIImage::fromData(*bytes);
  if (!image) return;
  info[platform::MPMediaItemPropertyArtwork] = artworkOf(image);
  auto& updates = nowPlayingUpdates();
  std::lock_guard lock(updates.mutex);
  if (updates.count != update) return;
  MPNowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::move(info));
}

void MPMediaUtilityViewModel::updateNowPlayingPlayback(
    const std::shared_ptr<platform::AVPlayer>& player) {
  const double elapsed = player->currentTime().seconds();
  std::optional<double> duration;
  if (auto item = player->currentItem()) duration = item->asset()->duration().seconds();
  const float rate = player->rate();
  // Only the playback entries change, in one step with the other updates: a
  // title or poster published meanwhile from another thread stays.
  auto& updates = nowPlayingUpdates();
  std::lock_guard lock(updates.mutex);
  auto& center = MPNowPlayingInfoCenter::defaultCenter();
  auto info = center.nowPlayingInfo().value_or(MPNowPlayingInfo{});
  info[platform::MPNowPlayingInfoPropertyElapsedPlaybackTime] = elapsed;
  if (duration) {
    info[platform::MPMediaItemPropertyPlaybackDuration] = *duration;
  } else {
    info.erase(platform::MPMediaItemPropertyPlaybackDuration);
  }
  info[platform::MPNowPlayingInfoPropertyPlaybackRate] = rate;
  center.setNowPlayingInfo(std::move(info));
}

}  // namespace orvu
