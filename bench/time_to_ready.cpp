// Time to ready of an online playback: from playOnline to the playback
// delegate's ready callback, for the fps and the cbcsi video of the loopback
// video service, against the curl floor: the requests the service saw during
// that playback (up to ready; analytics aside), replayed in their order by one
// libcurl easy handle, sequentially, reusing its connection.
//
// Beside the times, counts that hold on any machine, taken from one more
// playback with every answer held 20 ms (as on a slow network, so that
// requests that do not wait on one another overlap): the connections the
// service accepted up to ready, and the depth of the playback's requests up
// to ready (each one deeper than the deepest one answered before it
// arrived), the round trips a viewer waits for besides the handshakes.
//
// Warm: repeated in one process (the library's sessions and the easy handle
// keep their connections). First in process: each sample is a fresh process
// (the benchmark runs itself with --sample), where the library and curl make
// their first connection and TLS handshake.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "OrvuFramework/Core/NetworkManager.hpp"
#include "OrvuFramework/OrvuFramework.hpp"
#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"
#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/URLSession.hpp"
#include "bench/RunScratch.hpp"
#include "bench/RunServices.hpp"
#include "bench/SampleProcess.hpp"
#include "examples/host/Host.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/VideoService.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::LicenceProtocolExpectation;
using testsupport::VideoService;

constexpr const char* kVideos[] = {VideoService::kFpsVideo, VideoService::kCbcsiVideo};
constexpr int kFirstInProcessSamples = 15;
constexpr double kCountingDelaySeconds = 0.02;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

[[noreturn]] void fail(const std::string& why) {
  std::cerr << "time_to_ready: " << why << std::endl;
  // A failed run leaves as a finished one does: no route runs during exit.
  bench::stopRunServices();
  std::exit(2);
}

// Hears the ready callback (on the main queue) and notes when it came.
class ReadyDelegate : public orvu::AssetPlaybackDelegate {
 public:
  void streamPlaybackManagerWithPlayerReadyToPlay(
      const std::shared_ptr<platform::AVPlayer>&) override {
    ++ready;
    readyAt = Clock::now();
  }
  void streamPlaybackManagerWithPlayerCurrentItemDidChange(
      const std::shared_ptr<platform::AVPlayer>&) override {}
  void streamLoadErrorWithError(const orvu::OrvuError& error) override {
    fail("load error " + std::to_string(error.code) + ": " + error.message);
  }

  int ready = 0;
  Clock::time_point readyAt;
};

// One playback up to ready.
struct Playback {
  double seconds = 0;
  std::size_t connections = 0;
  int depth = 0;
};

// The playback's own requests (analytics run beside them) that arrived
// before ready, in their order.
bool onThePath(const testsupport::LoopbackRequest& r, Clock::time_point ready) {
  return !r.path.starts_with("/api/") && r.arrivedAt <= ready;
}

int depthOf(const std::vector<testsupport::LoopbackRequest>& requests, Clock::time_point ready) {
  std::vector<int> depth(requests.size(), 0);
  int deepest = 0;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (!onThePath(requests[i], ready)) continue;
    depth[i] = 1;
    for (std::size_t j = 0; j < i; ++j) {
      const auto& earlier = requests[j];
      if (depth[j] > 0 && earlier.answeredAt && *earlier.answeredAt <= requests[i].arrivedAt)
        depth[i] = std::max(depth[i], depth[j] + 1);
    }
    deepest = std::max(deepest, depth[i]);
  }
  return deepest;
}

// A request as the service saw it, to replay.
struct Replayed {
  std::string method;
  std::string target;  // path and query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The process's stage: a fresh home, the media clock in our hands, the video
// service and the delegate.
class Stage {
 public:
  static Stage& shared() {
    static auto* stage = new Stage;
    return *stage;
  }

  VideoService& service() { return service_; }

  // One playback of `videoId` up to ready, and the requests the service saw
  // meanwhile.
  Playback playToReady(const std::string& videoId, std::vector<Replayed>* seen = nullptr) {
    auto asset = host_->makeAsset(videoId);
    if (!asset) fail("no asset for " + videoId);
    std::size_t before = service_.server().journal().size();
    std::size_t connectionsBefore = service_.server().acceptedConnections();
    int readyBefore = delegate_->ready;
    using Form = LicenceProtocolExpectation::CredentialForm;
    bool fps = videoId == VideoService::kFpsVideo;
    service_.expectCredentials(
        fps ? VideoService::Credentials{Form::token, "bench-token", {}}
            : VideoService::Credentials{Form::otp, "bench-otp", "bench-info"});
    auto start = Clock::now();
    if (fps) {
      asset->playOnline(orvu::Token{"bench-token"});
    } else {
      asset->playOnline(orvu::Otp{"bench-otp"}, "bench-info");
    }
    auto main = platform::DispatchQueue::main();
    auto limit = Clock::now() + std::chrono::seconds(20);
    while (delegate_->ready == readyBefore) {
      if (Clock::now() > limit) fail("no ready callback for " + videoId);
      main->waitForWork(std::chrono::milliseconds(5));
      main->drain();
    }
    Playback playback;
    playback.seconds = secondsBetween(start, delegate_->readyAt);
    playback.connections = service_.server().acceptedConnections() - connectionsBefore;
    auto journal = service_.server().journal();
    journal.erase(journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(before));
    playback.depth = depthOf(journal, delegate_->readyAt);
    if (seen) {
      for (const auto& r : journal) {
        // The floor is the playback's own requests; analytics run beside them.
        if (r.path.starts_with("/api/")) continue;
        Replayed replayed{r.method, r.query.empty() ? r.path : r.path + "?" + r.query, {}, r.body};
        for (const auto& [name, value] : r.headers) {
          static const char* kCurlOwn[] = {"host",   "content-length", "connection",
                                           "expect", "accept",         "user-agent"};
          bool own = false;
          for (const char* skip : kCurlOwn) own |= strcasecmp(name.c_str(), skip) == 0;
          if (!own) replayed.headers.emplace_back(name, value);
        }
        seen->push_back(std::move(replayed));
      }
    }
    // The player holds nothing for the next playback.
    main->drain();
    return playback;
  }

 private:
  Stage() {
    std::string pattern = (fs::temp_directory_path() / "orvu-ttr-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) fail("no temporary home");
    home_ = pattern;
    ::setenv("ORVU_HOME", home_.c_str(), 1);
    std::atexit([] {
      // Late requests (analytics) must not reach a route while the stage
      // goes; the service is stopped already unless the run failed.
      shared().service_.stop();
      std::error_code ignored;
      fs::remove_all(shared().home_, ignored);
    });
    fs::create_directories(platform::Home::documents());
    platform::Clock::useManual();
    testsupport::LoopbackServer::trustTestCA();
    if (!service_.start()) fail("the video service did not start");
    bench::stopAtRunEnd(service_);
    if (!service_.writeMetadataStore(platform::Home::documents().string()))
      fail("no metadata store");
    orvu::AssetResourceLoaderDelegate::setKeyUrlMarkerHost(VideoService::kKeyUrlMarkerHost);
    host_ = std::make_shared<host::Host>(service_);
    // Analytics go to the service, as the host sends them: an address that
    // never resolves would leave a lookup waiting behind every playback.
    orvu::NetworkManager::setAnalyticsBaseAddress(service_.server().origin());
    orvu::Lumeno::setPlaybackDelegate(delegate_);
  }

  fs::path home_;
  VideoService service_;
  std::shared_ptr<host::Host> host_;
  std::shared_ptr<ReadyDelegate> delegate_ = std::make_shared<ReadyDelegate>();
};

size_t discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

// The requests replayed by one easy handle, one after another, as a client
// that keeps its connection does.
class CurlReplay {
 public:
  CurlReplay() : easy_(curl_easy_init()) {}
  ~CurlReplay() { curl_easy_cleanup(easy_); }
  CurlReplay(const CurlReplay&) = delete;
  CurlReplay& operator=(const CurlReplay&) = delete;

  void run(const std::string& base, const std::vector<Replayed>& requests) {
    for (const auto& r : requests) {
      curl_easy_reset(easy_);
      auto url = base + r.target;
      curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
      curl_easy_setopt(easy_, CURLOPT_CAINFO, testsupport::LoopbackServer::caFile().c_str());
      curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, discard);
      curl_slist* list = curl_slist_append(nullptr, "Expect:");
      for (const auto& [name, value] : r.headers)
        list = curl_slist_append(list, (name + ": " + value).c_str());
      curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, list);
      if (r.method == "POST") {
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(r.body.size()));
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, r.body.c_str());
      } else if (r.method != "GET") {
        curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, r.method.c_str());
      }
      CURLcode code = curl_easy_perform(easy_);
      curl_slist_free_all(list);
      if (code != CURLE_OK) fail(std::string("curl: ") + curl_easy_strerror(code) + " for " + url);
    }
  }

 private:
  CURL* easy_;
};

// The requests of a playback of `videoId`: the process's first one, or a
// later one (which finds the certificate already fetched).
const std::vector<Replayed>& requestsOf(const std::string& videoId, bool first) {
  static auto* byVideo = new std::map<std::pair<std::string, bool>, std::vector<Replayed>>;
  auto& requests = (*byVideo)[{videoId, first}];
  if (requests.empty()) {
    if (!first) requestsOf(videoId, true);
    Stage::shared().playToReady(videoId, &requests);
    if (requests.empty()) fail("no request seen for " + videoId);
    std::cerr << "the curl floor of " << videoId << (first ? " (first)" : " (warm)") << " replays:";
    for (const auto& r : requests) std::cerr << " " << r.method << " " << r.target;
    std::cerr << std::endl;
  }
  return requests;
}

std::string baseURL() {
  auto base = Stage::shared().service().server().urlString("/");
  base.pop_back();
  return base;
}

// ---- Samples in a fresh process --------------------------------------------

// The requests, one per line: method, target, header count, headers, body
// (each a length and the bytes).
void writeRequests(const std::vector<Replayed>& requests, const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  auto put = [&](const std::string& text) { out << text.size() << ' ' << text; };
  out << requests.size() << '\n';
  for (const auto& r : requests) {
    put(r.method);
    put(r.target);
    out << r.headers.size() << ' ';
    for (const auto& [name, value] : r.headers) {
      put(name);
      put(value);
    }
    put(r.body);
    out << '\n';
  }
}

std::vector<Replayed> readRequests(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  auto get = [&] {
    std::size_t size = 0;
    in >> size;
    in.get();
    std::string text(size, '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    return text;
  };
  std::size_t count = 0;
  in >> count;
  std::vector<Replayed> requests(count);
  for (auto& r : requests) {
    r.method = get();
    r.target = get();
    std::size_t headers = 0;
    in >> headers;
    for (std::size_t i = 0; i < headers; ++i) {
      auto name = get();
      r.headers.emplace_back(name, get());
    }
    r.body = get();
  }
  if (!in) fail("cannot read " + path.string());
  return requests;
}

// Runs this program once more for one sample: its time in seconds and, for
// the library, its counts.
Playback sampleInFreshProcess(const std::string& side, const std::string& videoId) {
  const fs::path& scratch = bench::runScratch("orvu-ttr-requests");
  static int samples = 0;
  auto file = scratch / (videoId + ".requests");
  if (!fs::exists(file)) writeRequests(requestsOf(videoId, true), file);
  // The sample makes its stage in a temporary folder of its own, removed here
  // however the sample ends: one that dies by a signal leaves nothing behind.
  auto temporary = scratch / ("sample-" + std::to_string(++samples));
  std::error_code ignored;
  fs::create_directories(temporary, ignored);
  auto command = "TMPDIR=" + bench::quoted(temporary.string()) + " " +
                 bench::quoted(fs::read_symlink("/proc/self/exe").string()) + " --sample=" + side +
                 ":" + videoId + " --requests=" + bench::quoted(file.string());
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) fail("cannot run " + command);
  Playback sample;
  sample.seconds = -1;
  if (std::fscanf(pipe, "%lf %zu %d", &sample.seconds, &sample.connections, &sample.depth) != 3)
    sample.seconds = -1;
  int status = ::pclose(pipe);
  fs::remove_all(temporary, ignored);
  if (status != 0) fail("the sample " + bench::endOf(status) + ": " + command);
  if (sample.seconds < 0) fail("the sample printed no figures: " + command);
  return sample;
}

// In the fresh process: one sample, printed in seconds, then its counts.
int runSample(const std::string& side, const std::string& videoId, const fs::path& requests) {
  auto& stage = Stage::shared();
  if (side == "library" || side == "counts") {
    if (side == "counts") stage.service().server().delayEveryAnswer(kCountingDelaySeconds);
    auto playback = stage.playToReady(videoId);
    std::printf("%.9f %zu %d\n", playback.seconds, playback.connections, playback.depth);
    bench::stopRunServices();
    return 0;
  }
  auto replayed = readRequests(requests);
  auto base = baseURL();
  auto start = Clock::now();
  CurlReplay curl;
  curl.run(base, replayed);
  std::printf("%.9f 1 %zu\n", secondsBetween(start, Clock::now()), replayed.size());
  bench::stopRunServices();
  return 0;
}

// ---- Benchmarks ---------------------------------------------------------------

void report(benchmark::State& state, const Playback& playback) {
  state.counters["connections"] = static_cast<double>(playback.connections);
  state.counters["depth"] = playback.depth;
}

void TimeToReadyWarm(benchmark::State& state) {
  std::string videoId = kVideos[state.range(0)];
  state.SetLabel(videoId);
  requestsOf(videoId, false);  // the process's first playbacks are not warm ones
  for (auto _ : state) state.SetIterationTime(Stage::shared().playToReady(videoId).seconds);
  auto& server = Stage::shared().service().server();
  server.delayEveryAnswer(kCountingDelaySeconds);
  report(state, Stage::shared().playToReady(videoId));
  server.delayEveryAnswer(0);
}

void CurlFloorWarm(benchmark::State& state) {
  std::string videoId = kVideos[state.range(0)];
  state.SetLabel(videoId);
  const auto& requests = requestsOf(videoId, false);
  auto base = baseURL();
  CurlReplay curl;
  curl.run(base, requests);  // the connection made
  for (auto _ : state) {
    auto start = Clock::now();
    curl.run(base, requests);
    state.SetIterationTime(secondsBetween(start, Clock::now()));
  }
  state.counters["requests"] = static_cast<double>(requests.size());
}

void TimeToReadyFirstInProcess(benchmark::State& state) {
  std::string videoId = kVideos[state.range(0)];
  state.SetLabel(videoId);
  for (auto _ : state) state.SetIterationTime(sampleInFreshProcess("library", videoId).seconds);
  report(state, sampleInFreshProcess("counts", videoId));
}

void CurlFloorFirstInProcess(benchmark::State& state) {
  std::string videoId = kVideos[state.range(0)];
  state.SetLabel(videoId);
  for (auto _ : state) state.SetIterationTime(sampleInFreshProcess("curl", videoId).seconds);
}

// One small GET through a URL session, waited for, against the same GET by
// curl: what each request costs on its own.
void SessionRequest(benchmark::State& state) {
  auto url = Stage::shared().service().server().url("/v/fps-demo/video/360p.m3u8");
  auto session =
      platform::URLSession::make(platform::URLSessionConfiguration::defaultConfiguration());
  auto once = [&] {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    session
        ->dataTask(url,
                   [&](auto, auto, auto error) {
                     if (error) fail("session request: " + error->localizedDescription);
                     std::lock_guard lock(mutex);
                     done = true;
                     cv.notify_all();
                   })
        ->resume();
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return done; });
  };
  once();
  for (auto _ : state) {
    auto start = Clock::now();
    once();
    state.SetIterationTime(secondsBetween(start, Clock::now()));
  }
}

void CurlRequest(benchmark::State& state) {
  std::vector<Replayed> one{{"GET", "/v/fps-demo/video/360p.m3u8", {}, {}}};
  auto base = baseURL();
  CurlReplay curl;
  curl.run(base, one);
  for (auto _ : state) {
    auto start = Clock::now();
    curl.run(base, one);
    state.SetIterationTime(secondsBetween(start, Clock::now()));
  }
}

BENCHMARK(SessionRequest)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(CurlRequest)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void warm(benchmark::internal::Benchmark* b) {
  b->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5);
  b->ReportAggregatesOnly(true);
}

void firstInProcess(benchmark::internal::Benchmark* b) {
  b->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
  b->Repetitions(kFirstInProcessSamples)->ReportAggregatesOnly(true);
}

BENCHMARK(TimeToReadyWarm)->Apply(warm);
BENCHMARK(CurlFloorWarm)->Apply(warm);
BENCHMARK(TimeToReadyFirstInProcess)->Apply(firstInProcess);
BENCHMARK(CurlFloorFirstInProcess)->Apply(firstInProcess);

}  // namespace

int main(int argc, char** argv) {
  std::string sample, requests;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--sample=", 0) == 0) sample = arg.substr(9);
    if (arg.rfind("--requests=", 0) == 0) requests = arg.substr(11);
  }
  if (!sample.empty()) {
    auto colon = sample.find(':');
    if (colon == std::string::npos) fail("--sample=library|counts|curl:VIDEO");
    return runSample(sample.substr(0, colon), sample.substr(colon + 1), requests);
  }
  return bench::runBenchmarks(argc, argv);
}
