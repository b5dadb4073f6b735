// The playback manager's periodic tick with 10, 1,000 and 10,000 videos in
// the resume store, and, for comparison, one write of the whole store (what
// the tick used to do every time, now done at most once a second in the
// background).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/URL.hpp"

namespace {

namespace fs = std::filesystem;

fs::path& homeToRemove() {
  static fs::path path;
  return path;
}

// A fresh home with a one-hour clear-text stream on disk, removed at exit.
fs::path makeHome() {
  std::string pattern = (fs::temp_directory_path() / "orvu-resume-bench-XXXXXX").string();
  const char* made = ::mkdtemp(pattern.data());
  if (!made) std::abort();
  fs::path home(made);
  homeToRemove() = home;
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(homeToRemove(), ignored);
  });
  ::setenv("ORVU_HOME", home.c_str(), 1);
  fs::create_directories(home / "stream");
  std::ofstream(home / "stream" / "master.m3u8") << "#EXTM3U\n"
                                                    "#EXT-X-STREAM-INF:BANDWIDTH=800000\n"
                                                    "media.m3u8\n";
  std::ofstream(home / "stream" / "media.m3u8")
      << "#EXTM3U\n#EXT-X-TARGETDURATION:3600\n#EXTINF:3600.0,\nseg0.ts\n#EXT-X-ENDLIST\n";
  return home;
}

// The shared manager playing the stream; built once for the process.
std::shared_ptr<orvu::AssetPlaybackManager> playingManager() {
  static auto* manager = [] {
    auto home = makeHome();
    auto shared = orvu::AssetPlaybackManager::shared();
    auto asset = orvu::OrvuAssetBuilder::build("video-bench", orvu::Meta_MetadataTable());
    auto url = platform::URL::fileURLWithPath((home / "stream").string(), true);
    shared->handOver(asset, platform::AVURLAsset::make(url));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!shared->player->currentItem()->duration().isNumeric()) {
      if (std::chrono::steady_clock::now() > deadline) std::abort();
      platform::DispatchQueue::main()->waitForWork(std::chrono::milliseconds(10));
      platform::DispatchQueue::main()->drain();
    }
    platform::DispatchQueue::main()->drain();
    return new std::shared_ptr<orvu::AssetPlaybackManager>(shared);
  }();
  return *manager;
}

// Grows the store to `videos` entries.
void fillStore(std::int64_t videos) {
  auto list = orvu::AssetListManager::shared();
  for (auto n = static_cast<std::int64_t>(list->assetsLastPlaybackTimeSet().size()); n < videos;
       ++n) {
    list->noteLastPlaybackTime("stored-" + std::to_string(n), 120.0, 1'700'000'000.0);
  }
  list->flushLastPlaybackTimes();
}

void BM_PeriodicTick(benchmark::State& state) {
  auto manager = playingManager();
  fillStore(state.range(0));
  std::int64_t second = 100;
  for (auto _ : state) {
    manager->periodicTick(platform::CMTime(second, 1));
    second = second < 3000 ? second + 1 : 100;
  }
  orvu::AssetListManager::shared()->flushLastPlaybackTimes();
}
BENCHMARK(BM_PeriodicTick)->ArgName("videos")->Arg(10)->Arg(1000)->Arg(10000);

void BM_ResumeStoreWrite(benchmark::State& state) {
  playingManager();
  fillStore(state.range(0));
  auto list = orvu::AssetListManager::shared();
  for (auto _ : state) {
    list->noteLastPlaybackTime("video-bench", 300.0, 1'700'000'000.0);
    list->flushLastPlaybackTimes();
  }
}
BENCHMARK(BM_ResumeStoreWrite)
    ->ArgName("videos")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
