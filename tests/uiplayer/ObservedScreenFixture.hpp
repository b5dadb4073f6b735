#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "tests/support/MemoryLoader.hpp"
#include "tests/support/TrackedErrors.hpp"
#include "tests/uiplayer/PlayerScreenFixture.hpp"

namespace orvu::screentest {

// A host that records the playback callbacks.
class PlaybackHost : public OrvuPlayerViewControllerDelegate {
 public:
  std::vector<float> rates;
  std::vector<double> positions;
  std::vector<std::string> ends;

  bool didChangePlayerRateFor(const std::string&, float to) override {
    rates.push_back(to);
    return true;
  }
  bool didUpdatePlaybackFor(const std::string&, double toTime) override {
    positions.push_back(toTime);
    return true;
  }
  bool playbackDidPlayToEndFor(const std::string& videoId) override {
    ends.push_back(videoId);
    return true;
  }
};

// Serves clear-text HLS from memory, holding the media playlist back until
// release().
class GatedLoader : public testsupport::MemoryLoader {
 public:
  using MemoryLoader::MemoryLoader;
  bool shouldWaitForLoadingOfRequestedResource(
      platform::AVAssetResourceLoader& loader,
      std::shared_ptr<platform::AVAssetResourceLoadingRequest> request) override {
    if (request->request().url.absoluteString().find("360p.m3u8") != std::string::npos) {
      std::lock_guard lock(mutex_);
      if (!released_) {
        held_ = request;
        loader_ = &loader;
        return true;
      }
    }
    return MemoryLoader::shouldWaitForLoadingOfRequestedResource(loader, request);
  }
  void release() {
    std::shared_ptr<platform::AVAssetResourceLoadingRequest> request;
    platform::AVAssetResourceLoader* loader = nullptr;
    {
      std::lock_guard lock(mutex_);
      released_ = true;
      request = std::move(held_);
      loader = loader_;
    }
    if (request) MemoryLoader::shouldWaitForLoadingOfRequestedResource(*loader, request);
  }
  bool holds() const {
    std::lock_guard lock(mutex_);
    return held_ != nullptr;
  }

 private:
  mutable std::mutex mutex_;
  bool released_ = false;
  std::shared_ptr<platform::AVAssetResourceLoadingRequest> held_;
  platform::AVAssetResourceLoader* loader_ = nullptr;
};

// Ten segments of 10 s.
inline const char* const kHundredSeconds =
    "#EXTM3U\n#EXT-X-TARGETDURATION:10\n"
    "#EXTINF:10.0,\ns0.ts\n#EXTINF:10.0,\ns1.ts\n#EXTINF:10.0,\ns2.ts\n#EXTINF:10.0,\ns3.ts\n"
    "#EXTINF:10.0,\ns4.ts\n#EXTINF:10.0,\ns5.ts\n#EXTINF:10.0,\ns6.ts\n#EXTINF:10.0,\ns7.ts\n"
    "#EXTINF:10.0,\ns8.ts\n#EXTINF:10.0,\ns9.ts\n#EXT-X-ENDLIST\n";

// One segment of 300 s.
inline const char* const kFiveMinutes =
    "#EXTM3U\n#EXT-X-TARGETDURATION:300\n#EXTINF:300.0,\ns0.ts\n#EXT-X-ENDLIST\n";

// Runs the main queue until what is queued now, and what that queues, ran.
inline void drainTwoTurns() {
  bool done = false;
  platform::DispatchQueue::main()->async(
      [&] { platform::DispatchQueue::main()->async([&] { done = true; }); });
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return done; }));
}

// The player screen with a host, a streaming asset "video-1" and a player,
// on the manual clock, with analytics events queued.
struct ObservedScreen {
  testsupport::ManualClock clock;
  KeyWindow key;
  std::shared_ptr<PlayerViewController> screen = PlayerViewController::make();
  std::shared_ptr<OrvuAsset> asset = makeAsset();
  std::shared_ptr<PlaybackHost> host = std::make_shared<PlaybackHost>();
  std::shared_ptr<platform::AVPlayer> player = platform::AVPlayer::make();
  std::vector<std::shared_ptr<testsupport::MemoryLoader>> loaders;

  explicit ObservedScreen(bool present = true) { start(present); }
  // The same with `shown` playing on `playing`: the shared screen on the
  // playback manager's player, whose ticks enforce a clip.
  ObservedScreen(bool present, std::shared_ptr<PlayerViewController> shown,
                 std::shared_ptr<platform::AVPlayer> playing)
      : screen(std::move(shown)), player(std::move(playing)) {
    start(present);
  }

  // An item of the media playlist `media`, served by `loader` (a memory
  // loader by default).
  std::shared_ptr<platform::AVPlayerItem> makeItem(
      const char* media = testsupport::kMedia,
      std::shared_ptr<testsupport::MemoryLoader> loader = nullptr) {
    if (!loader)
      loader = std::make_shared<testsupport::MemoryLoader>(false, testsupport::kMaster, media);
    loaders.push_back(loader);
    auto urlAsset = platform::AVURLAsset::make(*platform::URL::string(testsupport::kMasterURL));
    urlAsset->resourceLoader()->setDelegate(loader, platform::DispatchQueue::make("test.loader"));
    return platform::AVPlayerItem::make(urlAsset);
  }
  // Plays `item` on the player and observes it, as the preparation does.
  void attach(const std::shared_ptr<platform::AVPlayerItem>& item) {
    player->replaceCurrentItem(item);
    screen->addPlayerItemObservers(item);
  }
  // Whether the ready handling ran: it observes the rate last.
  bool readyHandled() const {
    return screen->playerRateObserver && screen->playerRateObserver->isValid();
  }
  void waitReady() {
    ASSERT_TRUE(testsupport::pumpMainUntil([&] { return readyHandled(); }));
  }
  static bool isReady(const std::shared_ptr<platform::AVPlayerItem>& item) {
    return item->status() == platform::AVPlayerItem::Status::readyToPlay;
  }

  // Rows of these rates, the one at `selected` selected.
  void setSpeeds(std::vector<float> rates, int selected = -1) {
    screen->availablePlaybackSpeeds.clear();
    for (std::size_t i = 0; i < rates.size(); ++i) {
      screen->availablePlaybackSpeeds.push_back(std::make_shared<PlaybackSpeedOptionType>(
          static_cast<int>(i) == selected, std::to_string(rates[i]) + "x", rates[i]));
    }
  }
  std::vector<float> selectedRates() const {
    std::vector<float> rates;
    for (const auto& row : screen->availablePlaybackSpeeds)
      if (row->isSelected()) rates.push_back(row->rate());
    return rates;
  }
  bool playSelected() const { return screen->playerControl->playBtn.lock()->isSelected(); }
  bool controlsShown() const {
    return !screen->playerControl->controlsContainerView.lock()->isHidden();
  }
  std::string timerText() const {
    return screen->playerControl->timerLabel.lock()->text().value_or("");
  }

  // The payloads of the "stalling" events queued since the last call.
  std::vector<nlohmann::json> stallingPayloads() {
    std::vector<nlohmann::json> payloads;
    const auto events = TallyoTrackingManager::shared()->fields().pendingEvents;
    for (std::size_t i = seenEvents_; i < events.size(); ++i) {
      if (events[i].value("name", "") == "stalling") payloads.push_back(events[i].at("payload"));
    }
    seenEvents_ = events.size();
    return payloads;
  }

 private:
  void start(bool present) {
    testsupport::openAnalyticsEvents();
    screen->assetResource = asset;
    screen->delegate = host;
    screen->setPlayer(player);
    if (present) presentScreen(key, screen);
  }

  std::size_t seenEvents_ = 0;
};

}  // namespace orvu::screentest
