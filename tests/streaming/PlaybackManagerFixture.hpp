/*
 * Records playback callbacks as short strings under a mutex, so a test can compare or count them
 * from its own thread. The fixture registers that recorder as the playback delegate, then passes
 * streams to the shared manager. Each handover builds a fresh loader and URL asset, opens a new
 * playback attempt on the video and only then calls the manager.
 */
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
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "tests/support/MemoryLoader.hpp"
#include "tests/support/TempHome.hpp"

namespace playbacktest {

using orvu::AssetPlaybackManager;
using orvu::OrvuAsset;
using platform::AVPlayerItem;

using testsupport::kMaster;
using testsupport::kMasterURL;
using testsupport::kMedia;
using testsupport::MemoryLoader;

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
    // Only the code is kept, so code 2005 reads "error 2005".
    note("error " + std::to_string(error.code));
  }
  bool streamPlaybackManagerWithQualityChangedTo(
      const std::shared_ptr<OrvuAsset::VideoQuality>& quality) override {
    // A null quality is recorded as "quality auto", which is what a test must count for a switch
    // without a fixed quality.
    note(std::string("quality ") + (quality ? quality->url() : "auto"));
    return true;
  }

  // Returns a copy made under the lock, so the caller can walk it while further callbacks append.
  std::vector<std::string> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::size_t count(const std::string& what) const {
    // Matches whole entries: "error" does not count an entry "error 2005".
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
    // Once one callback arrives off the main thread this stays false; with no callbacks at all it
    // is still true.
    allOnMain_ = allOnMain_ && platform::DispatchQueue::isMainThread();
    received_.push_back(std::move(what));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> received_;
  bool allOnMain_ = true;
};

class AssetPlaybackManagerTest : public testsupport::TempHomeTest {
 protected:
  // The member initialisers below have already run here, so host and asset exist before this body
  // uses them.
  AssetPlaybackManagerTest() {
    orvu::Lumeno::setPlaybackDelegate(host);
    asset->setIsStreaming(true);
    asset->setIsQualityChanged(false);
  }

  // The asset's side of a streaming start: a new playback attempt, and a URL
  // asset on a loader of its own.
  std::shared_ptr<platform::AVURLAsset> handOver(const std::shared_ptr<OrvuAsset>& who,
                                                 bool holdMedia = false,
                                                 const char* master = kMaster,
                                                 const char* media = kMedia) {
    auto loader = std::make_shared<MemoryLoader>(holdMedia, master, media);
    // Keeps the loader alive after this call returns, until the fixture is destroyed.
    loaders.push_back(loader);
    auto urlAsset = platform::AVURLAsset::make(*platform::URL::string(kMasterURL));
    // The loader is attached before the manager receives the URL asset, so no load can start
    // without it.
    urlAsset->resourceLoader()->setDelegate(loader, platform::DispatchQueue::make("test.loader"));
    who->beginPlaybackAttempt();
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
