// One analytics update (the patch built and serialised) after sessions of
// 1 minute, 1 hour and 10 hours over media of 10 minutes and 10 hours, with
// a fixed number of events, beats and changed coverage blocks per cycle and
// with ten times as many; the playback-time hook per observation in the same
// sessions; and beside them nlohmann-json's diff of the previous and current
// whole documents, what a client that does not track its changes would pay.
// The update must grow with the changes only, not with the session's length
// or the media's duration.
//
// Nothing is sent: the analytics address is not a URL, so the request is
// built and dropped. The clock is manual, so no timer fires. The last
// benchmark sends each update to the loopback video service and waits for
// its answer: the process's CPU time per update, end to end (both sides).
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "OrvuFramework/Core/NetworkManager.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Models/Meta.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Foundation/URL.hpp"
#include "bench/RunServices.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/VideoService.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using orvu::TallyoPlayerEvent;
using orvu::TallyoTrackingManager;

// Events and changed blocks per cycle at a scale of 1; beats are one per
// update, the rest queued as a client without a session id would.
constexpr int kEvents = 4;
constexpr int kBlocks = 3;
constexpr int kBeats = 1;

void setUpProcess() {
  static const bool done = [] {
    std::string pattern = (fs::temp_directory_path() / "orvu-analytics-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    static fs::path home = pattern;
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(home, ignored);
    });
    ::setenv("ORVU_HOME", pattern.c_str(), 1);
    platform::Clock::useManual();
    orvu::NetworkManager::setAnalyticsBaseAddress("http://not sent");
    return true;
  }();
  (void)done;
}

std::shared_ptr<platform::AVPlayer> player() {
  static auto shared = platform::AVPlayer::make(platform::AVPlayerItem::make(
      platform::AVURLAsset::make(*platform::URL::string("file:///bench/master.m3u8"))));
  return shared;
}

// A session over `duration` seconds of media that has played for `length`
// seconds (observations every 0.5 s, wrapping at the end of the media, an
// update every 10 s); false when the update would reach the network.
bool playedSession(double duration, double length) {
  setUpProcess();
  if (platform::URL::string(orvu::NetworkManager::analyticsBaseAddress() + "/api/v2/update/x"))
    return false;
  auto tracking = TallyoTrackingManager::shared();
  static std::shared_ptr<orvu::OrvuAsset> asset;
  asset = orvu::OrvuAssetBuilder::build("video-bench", orvu::Meta_MetadataTable());
  asset->setDuration(duration);
  tracking->createSessionForAsset(asset, player(), orvu::TallyoSourceType::streaming);
  double position = 0;
  for (double t = 0; t < length; t += 0.5) {
    tracking->updatePlaybackProgress(platform::CMTimeMakeWithSeconds(position, 1000));
    position = position + 0.5 < duration ? position + 0.5 : 0;
    if (std::fmod(t, 10) == 0) {
      tracking->trackEvent(TallyoPlayerEvent::play);
      tracking->updateSession();
    }
  }
  return true;
}

// What one cycle queues at `scale`.
void queueChanges(int scale, std::int64_t blockCount, std::int64_t& nextBlock) {
  auto tracking = TallyoTrackingManager::shared();
  for (int i = 0; i < kEvents * scale; ++i) tracking->trackEvent(TallyoPlayerEvent::qualityChange);
  tracking->updateFields([&](TallyoTrackingManager::Fields& f) {
    for (int i = 1; i < kBeats * scale; ++i)
      f.pendingBeats.push_back(f.pendingBeats.empty() ? Json::object() : f.pendingBeats.back());
    for (int i = 0; i < kBlocks * scale; ++i) {
      f.patchedCompressedArrayIndexes.push_back(nextBlock);
      nextBlock = (nextBlock + 1) % blockCount;
    }
    f.dataStore["captionSearch"] = scale;
  });
}

void BM_AnalyticsUpdate(benchmark::State& state) {
  const double duration = static_cast<double>(state.range(0));
  const double length = static_cast<double>(state.range(1));
  const int scale = static_cast<int>(state.range(2));
  if (!playedSession(duration, length)) {
    state.SkipWithError("the analytics address is a URL: updates would be sent");
    return;
  }
  auto tracking = TallyoTrackingManager::shared();
  const auto blocks = static_cast<std::int64_t>(tracking->fields().compressedCoveredArray.size());
  std::int64_t nextBlock = 0;
  for (auto _ : state) {
    state.PauseTiming();
    queueChanges(scale, blocks, nextBlock);
    state.ResumeTiming();
    tracking->updateSession();
  }
  tracking->resetSession();
}

// Ten seconds of observations per iteration, timed alone; the update that
// follows them (as every 10 s of playback) is not, so that the changed-block
// list holds what one cycle changes, as it does in a session.
void BM_PlaybackProgress(benchmark::State& state) {
  const double duration = static_cast<double>(state.range(0));
  const double length = static_cast<double>(state.range(1));
  if (!playedSession(duration, length)) {
    state.SkipWithError("the analytics address is a URL: updates would be sent");
    return;
  }
  auto tracking = TallyoTrackingManager::shared();
  double position = std::fmod(length, duration);
  constexpr int kObservations = 20;
  std::chrono::duration<double, std::nano> timed{0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kObservations; ++i) {
      tracking->updatePlaybackProgress(platform::CMTimeMakeWithSeconds(position, 1000));
      position = position + 0.5 < duration ? position + 0.5 : 0;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    timed += elapsed;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    tracking->updateSession();
  }
  state.counters["observation_ns"] =
      timed.count() / static_cast<double>(state.iterations() * kObservations);
  tracking->resetSession();
}

// The whole document after `length` seconds of a session over `duration`:
// a beat every 10 s, a few events per update, one block per 20 s.
Json wholeDocument(double duration, double length) {
  Json beat = {{"t", 0},      {"pt", 0},     {"st", 1},      {"tp", 0},  {"tc", 0}, {"vo", 1},
               {"ib", false}, {"is", false}, {"qp", "auto"}, {"qb", -1}, {"cc", ""}};
  Json document = {{"coverage", {{"coveredArray", Json::array()}, {"length", 20}}},
                   {"events", Json::array()},
                   {"beats", Json::array()},
                   {"perf", Json::object()},
                   {"session", std::string(32, 'a')}};
  const auto blocks = static_cast<std::int64_t>(std::ceil(std::trunc(duration) / 20));
  for (std::int64_t b = 0; b < blocks; ++b) document["coverage"]["coveredArray"].push_back(b % 21);
  for (double t = 0; t < length; t += 10) {
    beat["t"] = static_cast<std::int64_t>(t * 1000);
    document["beats"].push_back(beat);
    for (int i = 0; i < kEvents; ++i)
      document["events"].push_back({{"name", "play"}, {"time", static_cast<std::int64_t>(t)}});
  }
  return document;
}

void BM_WholeDocumentDiff(benchmark::State& state) {
  const double duration = static_cast<double>(state.range(0));
  const double length = static_cast<double>(state.range(1));
  const int scale = static_cast<int>(state.range(2));
  const Json previous = wholeDocument(duration, length);
  Json current = previous;
  auto& blocks = current["coverage"]["coveredArray"];
  for (int i = 0; i < kEvents * scale; ++i)
    current["events"].push_back({{"name", "qualityChange"}, {"time", length}});
  for (int i = 0; i < kBeats * scale; ++i) current["beats"].push_back(previous["beats"].back());
  for (int i = 0; i < kBlocks * scale && i < static_cast<int>(blocks.size()); ++i)
    blocks[static_cast<std::size_t>(i)] = 20;
  for (auto _ : state) {
    auto patch = Json::diff(previous, current);
    benchmark::DoNotOptimize(patch.dump(2));
  }
}

double processCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Waits (bounded) until the service has answered `count` requests.
bool answered(const testsupport::LoopbackServer& server, std::size_t count) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.answeredCount() < count) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

void BM_AnalyticsUpdateSent(benchmark::State& state) {
  setUpProcess();
  // Never destroyed: stopped before main returns.
  static auto* service = new testsupport::VideoService;
  static const bool started = [] {
    testsupport::LoopbackServer::trustTestCA();
    if (!service->start()) return false;
    bench::stopAtRunEnd(*service);
    return true;
  }();
  if (!started) {
    state.SkipWithError("the video service did not start");
    return;
  }
  const auto address = orvu::NetworkManager::analyticsBaseAddress();
  orvu::NetworkManager::setAnalyticsBaseAddress(service->server().origin());
  auto tracking = TallyoTrackingManager::shared();
  static std::shared_ptr<orvu::OrvuAsset> asset;
  asset = orvu::OrvuAssetBuilder::build("video-bench", orvu::Meta_MetadataTable());
  asset->setDuration(600);
  const auto sessions = service->sessionDocuments().size();
  tracking->createSessionForAsset(asset, player(), orvu::TallyoSourceType::streaming);
  // Updates go to a session the service has accepted.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (service->sessionDocuments().size() == sessions && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!tracking->fields().sessionId || service->sessionDocuments().size() == sessions) {
    state.SkipWithError("the service gave no session");
  } else {
    const auto blocks = static_cast<std::int64_t>(tracking->fields().compressedCoveredArray.size());
    std::int64_t nextBlock = 0;
    double cpu = 0;
    for (auto _ : state) {
      state.PauseTiming();
      queueChanges(1, blocks, nextBlock);
      const auto before = service->server().answeredCount();
      state.ResumeTiming();
      const double start = processCpuSeconds();
      tracking->updateSession();
      if (!answered(service->server(), before + 1)) {
        state.SkipWithError("an update was not answered");
        break;
      }
      cpu += processCpuSeconds() - start;
    }
    state.counters["cpu_ms_per_update"] =
        state.iterations() ? cpu * 1e3 / static_cast<double>(state.iterations()) : 0;
    if (auto found = service->violations(); !found.empty())
      state.SkipWithError(("the service refused an update: " + found.front()).c_str());
  }
  tracking->resetSession();
  orvu::NetworkManager::setAnalyticsBaseAddress(address);
}

void registerAll() {
  for (std::int64_t duration : {600, 36'000}) {
    for (std::int64_t length : {60, 3'600, 36'000}) {
      for (std::int64_t scale : {1, 10}) {
        benchmark::RegisterBenchmark("BM_AnalyticsUpdate", BM_AnalyticsUpdate)
            ->Args({duration, length, scale})
            ->ArgNames({"duration", "session", "scale"});
        benchmark::RegisterBenchmark("BM_WholeDocumentDiff", BM_WholeDocumentDiff)
            ->Args({duration, length, scale})
            ->ArgNames({"duration", "session", "scale"});
      }
      benchmark::RegisterBenchmark("BM_PlaybackProgress", BM_PlaybackProgress)
          ->Args({duration, length})
          ->UseManualTime()
          ->ArgNames({"duration", "session"});
    }
  }
}

const int registered = (registerAll(), 0);
const int registeredLast =
    (benchmark::RegisterBenchmark("BM_AnalyticsUpdateSent", BM_AnalyticsUpdateSent)
         ->Unit(benchmark::kMillisecond),
     0);

}  // namespace

// The service of the last benchmark stops before main returns.
int main(int argc, char** argv) {
  return bench::runBenchmarks(argc, argv);
}
