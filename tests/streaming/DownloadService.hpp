#pragma once

// A loopback media service for the download tests: a master playlist with
// one variant, its media playlist and segments, two caption files and a
// poster; segment requests can be held at a gate. And a registered fps asset
// of that video, with helpers to start its download and follow it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Streaming/AssetDownloadNotifications.hpp"
#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "OrvuFramework/Streaming/ContentKeyDelegate.hpp"
#include "Platform/AVFoundation/AVAssetDownloadURLSession.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/URLSessionConfiguration.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "tests/core/AssetTestSupport.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/MainQueuePump.hpp"

namespace downloadservice {

namespace fs = std::filesystem;
using testsupport::LoopbackAnswer;
using testsupport::LoopbackRequest;
using testsupport::LoopbackServer;
using testsupport::pumpMainUntil;
using State = orvu::OrvuAsset::DownloadState;

inline constexpr int kSegments = 4;  // of 2.5 s each
// How long a whole download may take on a loaded machine.
inline constexpr std::chrono::seconds kDownloadBound{40};
inline const char* const kMaster = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nvideo/360p.m3u8\n";
inline const char* const kMedia =
    "#EXTM3U\n#EXT-X-TARGETDURATION:3\n"
    "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k1\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
    "#EXTINF:2.5,\nseg0.mp4\n#EXTINF:2.5,\nseg1.mp4\n#EXTINF:2.5,\nseg2.mp4\n"
    "#EXTINF:2.5,\nseg3.mp4\n#EXT-X-ENDLIST\n";
inline const char* const kPoster = "\xFF\xD8poster bytes";

inline LoopbackAnswer body(std::string text) {
  LoopbackAnswer answer;
  answer.body = std::move(text);
  return answer;
}

// Segment requests wait here while the gate is closed (bounded); every
// segment request passes through it, so its peak counts the requests that
// were on their way together.
class SegmentGate {
 public:
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  // Lets `count` more requests through (all when negative).
  void release(int count = -1) {
    {
      std::lock_guard lock(mutex_);
      if (count < 0) open_ = true;
      passes_ += count < 0 ? 0 : count;
    }
    changed_.notify_all();
  }
  int waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  // The most requests that were in the gate at once.
  int mostWaiting() {
    std::lock_guard lock(mutex_);
    return mostWaiting_;
  }
  // Requests that have gone through.
  int passed() {
    std::lock_guard lock(mutex_);
    return passed_;
  }
  void pass() {
    std::unique_lock lock(mutex_);
    mostWaiting_ = std::max(mostWaiting_, ++waiting_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return open_ || passes_ > 0; });
    if (!open_ && passes_ > 0) --passes_;
    --waiting_;
    ++passed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  int passes_ = 0;
  int waiting_ = 0;
  int mostWaiting_ = 0;
  int passed_ = 0;
};

// Serves the video under /v/ on `server`; `gate` holds segment requests.
inline void serveVideo(LoopbackServer& server, SegmentGate& gate) {
  server.answer("/v/master.m3u8", body(kMaster));
  server.answer("/v/video/360p.m3u8", body(kMedia));
  server.route("/v/video/seg*", [&gate](const LoopbackRequest& request) {
    gate.pass();
    return body("SEGMENT " + request.path);
  });
  server.answer("/captions/en.vtt", body("WEBVTT\n\n00:00.000 --> 00:01.000\nHello\n"));
  server.answer("/captions/fr.vtt", body("WEBVTT\n\n00:00.000 --> 00:01.000\nBonjour\n"));
  server.answer("/poster.jpg", body(kPoster));
}

// A registered fps asset of the served video; no key ids, so the key step
// finds nothing to request.
inline std::shared_ptr<orvu::OrvuAsset> servedAsset(const LoopbackServer& server,
                                                    const std::string& videoId) {
  auto asset = assettest::makeAsset(videoId, orvu::Meta_TechOptions::fps, {});
  asset->setManifest(std::nullopt);
  asset->setManifestUrl(server.urlString("/v/master.m3u8"));
  asset->setCaptions(std::vector<std::shared_ptr<orvu::ClosedCaption>>{
      std::make_shared<orvu::ClosedCaption>(server.urlString("/captions/en.vtt"), "en", "English",
                                            "English", false, false),
      std::make_shared<orvu::ClosedCaption>(server.urlString("/captions/fr.vtt"), "fr", "French",
                                            "Fran\xC3\xA7"
                                            "ais",
                                            false, false)});
  asset->setPosters(std::vector<std::string>{server.urlString("/poster.jpg")});
  return asset;
}

// The host's start; the keys-saved announcement stands in for the key step
// (a second announcement of the same video starts nothing).
inline void startDownload(const std::shared_ptr<orvu::OrvuAsset>& asset) {
  asset->startDownload(orvu::Token{"TOKEN-1"});
  orvu::sdkNotificationCenter()->post(orvu::ContentKeyDelegateDidSaveAllPersistableContentKey,
                                      nullptr, {{"name", asset->videoId()}});
}

inline std::vector<fs::path> packagesIn(const fs::path& home) {
  std::vector<fs::path> out;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(home / "Library" / "Downloads", ignored))
    out.push_back(entry.path());
  return out;
}

// Files under `root` named like the temporary file of an atomic write:
// ".<name>.XXXXXX".
inline std::vector<fs::path> temporaryFilesIn(const fs::path& root) {
  static const std::regex temporary(R"(\..+\.[A-Za-z0-9]{6})");
  std::vector<fs::path> out;
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(root, ignored)) {
    if (entry.is_regular_file(ignored) &&
        std::regex_match(entry.path().filename().string(), temporary))
      out.push_back(entry.path());
  }
  return out;
}

// The task records the download session keeps for the next run.
inline std::size_t recordedTaskCount() {
  auto path = platform::AVAssetDownloadURLSession::recordsPath(
      orvu::AssetPersistenceManager::kSessionIdentifier);
  auto bytes = platform::FileManager::defaultManager().contents(path);
  if (!bytes) return 0;
  auto list = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  return list.is_array() ? list.size() : 0;
}

// Lists the session's tasks until none is left (a cancelled task leaves a few
// queue turns later); false when some stay.
inline bool sessionEmpties(const std::shared_ptr<platform::AVAssetDownloadURLSession>& session) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto count = std::make_shared<std::atomic<std::size_t>>(0);
    session->getAllTasks([answered, count](auto tasks) {
      *count = tasks.size();
      *answered = true;
    });
    if (!pumpMainUntil([&] { return answered->load(); })) return false;
    if (count->load() == 0) return true;
  }
  return false;
}

inline bool hasBookmark(const std::string& videoId) {
  return platform::UserDefaults::standard()->data(videoId).has_value();
}

inline fs::path posterPath(const std::string& videoId) {
  return orvu::AssetPersistenceManager::postersDirectory() / (videoId + ".jpeg");
}

}  // namespace downloadservice
