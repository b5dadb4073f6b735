// Download throughput on the loopback video service: an offline download
// through the library's public call (OrvuAsset::startDownload, as a host makes
// it, with the persistable-key step before it) against the curl command-line
// tool fetching the same segment files from the same service over HTTPS with
// the same CA file: once with --parallel (its default maximum) and once one
// after another (one process, every URL, no --parallel). Both sides write the
// files to disk; the library also loads its playlists and caption selections.
//
// The driver puts a larger video in place of the fps video's media playlists
// through the service's routes: 100 segments of 1 MiB, and 400 of 256 KiB.
// Each side reports its bytes per second (manual wall-clock time per
// iteration); bench/run.sh turns them into MB/s and ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "OrvuFramework/OrvuFramework.hpp"
#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Foundation/Home.hpp"
#include "bench/RunServices.hpp"
#include "examples/host/Host.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/VideoService.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::LoopbackAnswer;
using testsupport::LoopbackRequest;
using testsupport::VideoService;
using DownloadState = orvu::OrvuAsset::DownloadState;

constexpr const char* kToken = "bench-download-token";
constexpr double kDownloadBoundSeconds = 600;

struct Shape {
  const char* name;
  int segments;
  std::size_t bytes;
};
const Shape kShapes[] = {{"100x1MiB", 100, 1u << 20}, {"400x256KiB", 400, 256u << 10}};

// Segment `index` of a shape: its own first line, then a filler of its own.
std::string segmentBody(const Shape& shape, int index) {
  std::string body = "segment " + std::to_string(index) + " of " + shape.name + "\n";
  body.resize(shape.bytes, static_cast<char>('a' + index % 26));
  return body;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The service, a fresh home and the fps asset, made once for the process.
class Driver {
 public:
  static Driver& shared() {
    static auto* driver = new Driver();
    return *driver;
  }

  bool ready() const { return asset_ != nullptr; }
  const fs::path& home() const { return home_; }

  // The fps video's media playlists now list the segments of `shape`.
  std::vector<std::string> install(const Shape& shape) {
    const std::string base = std::string("/v/") + VideoService::kFpsVideo + "/video/";
    const std::string folder = std::string("bulk-") + shape.name + "/";
    std::string playlist =
        "#EXTM3U\n#EXT-X-VERSION:6\n#EXT-X-TARGETDURATION:6\n#EXT-X-PLAYLIST-TYPE:VOD\n"
        "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://fps-k1\","
        "KEYFORMAT=\"com.apple.streamingkeydelivery\",KEYFORMATVERSIONS=\"1\"\n";
    auto bodies = std::make_shared<std::vector<std::string>>();
    std::vector<std::string> urls;
    for (int i = 0; i < shape.segments; ++i) {
      bodies->push_back(segmentBody(shape, i));
      playlist += "#EXTINF:6.0,\n" + folder + "seg" + std::to_string(i) + ".mp4\n";
      urls.push_back(
          service_.server().urlString(base + folder + "seg" + std::to_string(i) + ".mp4"));
    }
    playlist += "#EXT-X-ENDLIST\n";
    LoopbackAnswer media;
    media.body = playlist;
    media.contentType = "application/vnd.apple.mpegurl";
    for (const char* variant : {"360p", "720p"})
      service_.server().answer(base + variant + ".m3u8", media);
    const std::string prefix = base + folder + "seg";
    service_.server().route(base + folder + "*", [bodies, prefix](const LoopbackRequest& r) {
      LoopbackAnswer answer;
      std::size_t index = std::strtoul(r.path.c_str() + prefix.size(), nullptr, 10);
      if (r.path.rfind(prefix, 0) != 0 || index >= bodies->size()) {
        answer.status = 404;
        return answer;
      }
      answer.body = (*bodies)[index];
      answer.contentType = "video/mp4";
      return answer;
    });
    return urls;
  }

  // One download through the library: seconds, or a negative value on failure.
  double download() {
    auto start = std::chrono::steady_clock::now();
    asset_->startDownload(orvu::Token{kToken});
    // Each selection announces "downloaded"; the task ends with the bookmark.
    auto manager = orvu::AssetPersistenceManager::shared();
    bool done = host::Host::waitFor(
        [&] {
          return asset_->getDownloadState() == DownloadState::downloaded &&
                 manager->activeDownloadsMap().empty() && manager->localAsset(asset_->videoId());
        },
        kDownloadBoundSeconds);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return done ? took.count() : -1;
  }

  // Whether the downloaded package holds exactly the segments of `shape`.
  bool packageHolds(const Shape& shape) {
    auto local = orvu::AssetPersistenceManager::shared()->localAsset(asset_->videoId());
    if (!local) return false;
    fs::path package(local->url().path());
    for (int i = 0; i < shape.segments; ++i)
      if (readFile(package / "0" / (std::to_string(i) + ".mp4")) != segmentBody(shape, i))
        return false;
    return true;
  }

  // Removes the copy so that the next download starts from nothing.
  bool forget() {
    asset_->deleteDownload();
    return host::Host::waitFor([&] {
      return asset_->getDownloadState() == DownloadState::notDownloaded &&
             orvu::AssetPersistenceManager::shared()->activeDownloadsMap().empty();
    });
  }

 private:
  Driver() {
    std::string pattern = (fs::temp_directory_path() / "orvu-download-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    home_ = pattern;
    ::setenv("ORVU_HOME", home_.c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(shared().home_, ignored);
    });
    fs::create_directories(platform::Home::documents());
    testsupport::LoopbackServer::trustTestCA();
    if (!service_.start()) return;
    bench::stopAtRunEnd(service_);
    if (!service_.writeMetadataStore(platform::Home::documents().string())) return;
    service_.expectCredentials(
        {testsupport::LicenceProtocolExpectation::CredentialForm::token, kToken, std::nullopt});
    host_ = std::make_shared<host::Host>(service_);
    asset_ = host_->makeAsset(VideoService::kFpsVideo);
  }

  fs::path home_;
  VideoService service_;
  std::shared_ptr<host::Host> host_;
  std::shared_ptr<orvu::OrvuAsset> asset_;
};

// curl over the same URLs, into files of a folder of its own; seconds, or a
// negative value on failure.
double curlFetch(const std::vector<std::string>& urls, bool parallel) {
  auto& driver = Driver::shared();
  fs::path folder = driver.home() / "curl";
  fs::path config = driver.home() / "curl.config";
  fs::remove_all(folder);
  fs::create_directories(folder);
  {
    std::ofstream out(config);
    for (std::size_t i = 0; i < urls.size(); ++i)
      out << "url = \"" << urls[i] << "\"\noutput = \"" << (folder / std::to_string(i)).string()
          << "\"\n";
  }
  std::string command =
      std::string("curl --silent --show-error --no-progress-meter --fail --cacert '") +
      testsupport::LoopbackServer::caFile() + "' " + (parallel ? "--parallel " : "") +
      "--config '" + config.string() + "'";
  auto start = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return status == 0 ? took.count() : -1;
}

enum class Side { library, curlParallel, curlSequential };

void BM_Download(benchmark::State& state, Side side, const Shape* shape) {
  auto& driver = Driver::shared();
  if (!driver.ready()) {
    state.SkipWithError("the loopback service or the asset could not be set up");
    return;
  }
  auto urls = driver.install(*shape);
  bool checked = false;
  for (auto _ : state) {
    double seconds =
        side == Side::library ? driver.download() : curlFetch(urls, side == Side::curlParallel);
    if (seconds < 0) {
      state.SkipWithError("the download failed");
      return;
    }
    state.SetIterationTime(seconds);
    bool ok = true;
    if (side == Side::library) {
      if (!checked) ok = driver.packageHolds(*shape);
      checked = true;
      ok = ok && driver.forget();
    }
    if (!ok) {
      state.SkipWithError("the package is not byte for byte what the service served");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(shape->segments) *
                          static_cast<std::int64_t>(shape->bytes));
}

// Side by side per shape: the library, then curl --parallel, then sequential curl.
const bool kRegistered = [] {
  for (const auto& shape : kShapes) {
    for (auto [side, name] :
         {std::pair{Side::library, "Library"}, std::pair{Side::curlParallel, "CurlParallel"},
          std::pair{Side::curlSequential, "CurlSequential"}}) {
      benchmark::RegisterBenchmark((std::string(name) + "/" + shape.name).c_str(), BM_Download,
                                   side, &shape)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(4);
    }
  }
  return true;
}();

}  // namespace

// The driver's service stops before main returns.
int main(int argc, char** argv) {
  return bench::runBenchmarks(argc, argv);
}
