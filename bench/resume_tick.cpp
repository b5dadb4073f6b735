// The playback manager's periodic tick with 10, 1,000 and 10,000 videos in
// the resume store, one write of the whole store at each size (what the
// coalesced background write, the end of playback and leaving the foreground
// cost), and a flush when no position changed (which writes nothing).
//
// Before them, ten hours of playback ticks, to show that the process's resident
// memory stays flat over a long playback.
//
// The store only grows within a process, so the sizes are registered in
// ascending order, each size's tick and write together; a benchmark that
// finds more videos stored than its size reports an error rather than a time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/UIPlayer/MPMediaUtilityViewModel.hpp"
#include "OrvuFramework/UIPlayer/PlayerControlsView.hpp"
#include "OrvuFramework/UIPlayer/Utils/XIBView.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.hpp"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.hpp"
#include "Platform/UIKit/UIViewAnimation.hpp"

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
  // The player loads the segment it plays.
  std::ofstream(home / "stream" / "seg0.ts") << std::string(188, 'G');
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

// Grows the store to `videos` stored videos besides the one playing; false
// when it already holds more.
bool storeHolds(benchmark::State& state, std::int64_t videos) {
  auto list = orvu::AssetListManager::shared();
  auto stored = static_cast<std::int64_t>(list->assetsLastPlaybackTimeSet().size());
  stored -= list->assetsLastPlaybackTimeSet().count("video-bench") ? 1 : 0;
  if (stored > videos) {
    state.SkipWithError("the store already holds more videos: run the sizes in ascending order");
    return false;
  }
  for (auto n = stored; n < videos; ++n) {
    list->noteLastPlaybackTime("stored-" + std::to_string(n), 120.0, 1'700'000'000.0);
  }
  list->flushLastPlaybackTimes();
  return true;
}

void BM_PeriodicTick(benchmark::State& state) {
  auto manager = playingManager();
  if (!storeHolds(state, state.range(0))) return;
  std::int64_t second = 100;
  for (auto _ : state) {
    manager->periodicTick(platform::CMTime(second, 1));
    second = second < 3000 ? second + 1 : 100;
  }
  orvu::AssetListManager::shared()->flushLastPlaybackTimes();
}

// A new position of the playing video, written at once: the store is encoded
// and the suite's file replaced (written, flushed to disk, renamed).
void BM_ResumeStoreWrite(benchmark::State& state) {
  playingManager();
  if (!storeHolds(state, state.range(0))) return;
  auto list = orvu::AssetListManager::shared();
  double second = 100;
  for (auto _ : state) {
    list->saveLastPlaybackTime("video-bench", second, 1'700'000'000.0 + second);
    second += 1;
  }
  state.counters["file_KiB"] =
      static_cast<double>(fs::file_size(list->userDefaults()->filePath())) / 1024;
}

// The same position again, then a flush: no change, so the file must stay
// as it is (an error otherwise).
void BM_ResumeStoreNoChange(benchmark::State& state) {
  playingManager();
  if (!storeHolds(state, state.range(0))) return;
  auto list = orvu::AssetListManager::shared();
  list->saveLastPlaybackTime("video-bench", 42.0, 1'700'000'042.0);
  const auto path = list->userDefaults()->filePath();
  const auto before = fs::last_write_time(path);
  for (auto _ : state) {
    list->noteLastPlaybackTime("video-bench", 42.0, 1'700'000'042.0);
    list->flushLastPlaybackTimes();
  }
  if (fs::last_write_time(path) != before) state.SkipWithError("the file was written");
}

// The process's resident memory, in MiB.
double residentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576;
}

// Ten hours of ticks at the player's periodic interval (0.5 s), each as the
// playing screen makes it: the manager's tick (resume position, analytics),
// the lock screen's elapsed time and the controls' progress. Time runs on the
// manual clock, half a second a tick, so that what a tick schedules (the
// progress animation's end) runs as in a real playback. The resident memory
// after the first hour and after the tenth must be the same. With "journals"
// 1 the platform stand-ins keep their journals, as the tests do.
void BM_TenHoursOfTicks(benchmark::State& state) {
  auto manager = playingManager();
  const bool journals = state.range(0) == 1;
  platform::MPNowPlayingInfoCenter::setKeepsHistoryForTesting(journals);
  platform::MPRemoteCommandCenter::setKeepsLogForTesting(journals);
  platform::UIViewAnimation::setLoggedForTesting(journals);
  auto controls =
      orvu::XIBView::make<orvu::PlayerControlsView>(platform::CGRect{{0, 0}, {640, 360}});
  constexpr std::int64_t kTicksPerHour = 7200;
  double afterFirstHour = 0;
  double afterLastHour = 0;
  platform::Clock::useManual();
  for (auto _ : state) {
    for (std::int64_t hour = 0; hour < 10; ++hour) {
      for (std::int64_t tick = 0; tick < kTicksPerHour; ++tick) {
        const std::int64_t halfSeconds = hour * kTicksPerHour + tick;
        manager->periodicTick(platform::CMTime(halfSeconds, 2));
        orvu::MPMediaUtilityViewModel::updateNowPlayingPlayback(manager->player);
        controls->updateProgress(static_cast<float>(halfSeconds) / 2, 36000.0f);
        platform::Clock::advance(0.5);
        platform::DispatchQueue::main()->drain();
      }
      if (hour == 0) afterFirstHour = residentMiB();
    }
    afterLastHour = residentMiB();
  }
  platform::Clock::useReal();
  platform::MPNowPlayingInfoCenter::setKeepsHistoryForTesting(false);
  platform::MPRemoteCommandCenter::setKeepsLogForTesting(false);
  platform::UIViewAnimation::setLoggedForTesting(false);
  state.counters["rss_1h_MiB"] = afterFirstHour;
  state.counters["rss_10h_MiB"] = afterLastHour;
  state.counters["growth_KiB"] = (afterLastHour - afterFirstHour) * 1024;
}

void registerBySize() {
  benchmark::RegisterBenchmark("BM_TenHoursOfTicks", BM_TenHoursOfTicks)
      ->ArgName("journals")
      ->Arg(0)
      ->Arg(1)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  for (std::int64_t videos : {10, 1000, 10000}) {
    benchmark::RegisterBenchmark("BM_PeriodicTick", BM_PeriodicTick)
        ->ArgName("videos")
        ->Arg(videos);
    benchmark::RegisterBenchmark("BM_ResumeStoreWrite", BM_ResumeStoreWrite)
        ->ArgName("videos")
        ->Arg(videos)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ResumeStoreNoChange", BM_ResumeStoreNoChange)
        ->ArgName("videos")
        ->Arg(videos);
  }
}
const bool registered = (registerBySize(), true);

}  // namespace
