#pragma once

// The playback manager's test fixture: clear-text HLS from memory handed over
// to the shared manager, and a host delegate that records its callbacks.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "Platform/AVFoundation/AVAssetResourceLoadingRequest.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "tests/support/TempHome.hpp"

namespace playbacktest {

using orvu::AssetPlaybackManager;
using orvu::OrvuAsset;
using platform::AVPlayerItem;

inline const char* const kMasterURL = "lumenoMain://host/v/master.m3u8";
inline const char* const kMaster =
    "#EXTM3U\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=800000\n"
    "video/360p.m3u8\n";
inline const char* const kMedia =
    "#EXTM3U\n#EXT-X-TARGETDURATION:6\n"
    "#EXTINF:6.0,\nseg0.ts\n#EXTINF:4.0,\nseg1.ts\n#EXT-X-ENDLIST\n";

// Clear-text HLS from memory; the media playlist can be held back so that
// the item stays unknown until a test fails it.
class MemoryLoader : public platform::AVAssetResourceLoaderDelegate {
 public:
  explicit MemoryLoader(bool holdMedia = false, const char* master = kMaster,
                        const char* media = kMedia)
      : holdMedia_(holdMedia), master_(master), media_(media) {}

  bool shouldWaitForLoadingOfRequestedResource(
      platform::AVAssetResourceLoader&,
      std::shared_ptr<platform::AVAssetResourceLoadingRequest> request) override {
    std::string url = request->request().url.absoluteString();
    if (url == kMasterURL) return answer(request, master_);
    if (url.find("360p.m3u8") != std::string::npos) {
      if (holdMedia_) return true;  // never answered
      return answer(request, media_);
    }
    if (url.ends_with(".ts")) return answer(request, "segment");  // clear text: any bytes
    return false;
  }

 private:
  static bool answer(const std::shared_ptr<platform::AVAssetResourceLoadingRequest>& request,
                     const char* text) {
    request->dataRequest()->respond(platform::dataFromString(text));
    request->finishLoading();
    return true;
  }
  const bool holdMedia_;
  const char* master_;
  const char* media_;
};

// The host's observer: what arrived, and whether it arrived on the main thread.
class HostDelegate : public orvu::AssetPlaybackDelegate {
 public:
  void streamPlaybackManagerWithPlayerReadyToPlay(
      const std::shared_ptr<platform::AVPlayer>&) override {
    note("ready");
  }
  void streamPlaybackManagerWithPlayerCurrentItemDidChange(
      const std::shared_ptr<platform::AVPlayer>&) override {
    note("currentItem");
  }
  void streamLoadErrorWithError(const orvu::OrvuError& error) override {
    note("error " + std::to_string(error.code));
  }
  bool streamPlaybackManagerWithQualityChangedTo(
      const std::shared_ptr<OrvuAsset::VideoQuality>& quality) override {
    note(std::string("quality ") + (quality ? quality->url() : "auto"));
    return true;
  }

  std::vector<std::string> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::size_t count(const std::string& what) const {
    auto all = received();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), what));
  }
  bool allOnMain() const {
    std::lock_guard lock(mutex_);
    return allOnMain_;
  }

 private:
  void note(std::string what) {
    std::lock_guard lock(mutex_);
    allOnMain_ = allOnMain_ && platform::DispatchQueue::isMainThread();
    received_.push_back(std::move(what));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> received_;
  bool allOnMain_ = true;
};

class AssetPlaybackManagerTest : public testsupport::TempHomeTest {
 protected:
  AssetPlaybackManagerTest() {
    orvu::Lumeno::setPlaybackDelegate(host);
    asset->setIsStreaming(true);
    asset->setIsQualityChanged(false);
  }

  // The asset's side of a streaming start: a URL asset on a loader of its own.
  std::shared_ptr<platform::AVURLAsset> handOver(const std::shared_ptr<OrvuAsset>& who,
                                                 bool holdMedia = false,
                                                 const char* master = kMaster,
                                                 const char* media = kMedia) {
    auto loader = std::make_shared<MemoryLoader>(holdMedia, master, media);
    loaders.push_back(loader);
    auto urlAsset = platform::AVURLAsset::make(*platform::URL::string(kMasterURL));
    urlAsset->resourceLoader()->setDelegate(loader, platform::DispatchQueue::make("test.loader"));
    manager->handOver(who, urlAsset);
    return urlAsset;
  }
  std::shared_ptr<AVPlayerItem> currentItem() const { return manager->player->currentItem(); }

  std::shared_ptr<HostDelegate> host = std::make_shared<HostDelegate>();
  std::shared_ptr<AssetPlaybackManager> manager = AssetPlaybackManager::shared();
  std::shared_ptr<OrvuAsset> asset =
      orvu::OrvuAssetBuilder::build("video-1", orvu::Meta_MetadataTable());
  std::vector<std::shared_ptr<MemoryLoader>> loaders;
};

}  // namespace playbacktest
