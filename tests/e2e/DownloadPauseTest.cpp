#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "Platform/Foundation/Home.hpp"
#include "tests/e2e/RoadTest.hpp"
#include "tests/support/FpsVideoExtras.hpp"
#include "tests/support/MainQueuePump.hpp"

namespace {

using Form = testsupport::LicenceProtocolExpectation::CredentialForm;
using State = orvu::OrvuAsset::DownloadState;
using testsupport::FpsVideoExtras;
using testsupport::pumpMainUntil;
using testsupport::VideoService;

// A host downloading the fps video, which pauses and resumes: what it heard,
// what the download list says, what lies on disk.
class DownloadPauseTest : public e2e::RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    asset = host->makeAsset(VideoService::kFpsVideo);
    ASSERT_TRUE(asset);
    service.expectCredentials({Form::token, "token-pause", std::nullopt});
    // Every state and progress notification here is posted on the main thread.
    observers.push_back(center->addObserver(
        orvu::AssetDownloadStateChangedNotification, nullptr, nullptr,
        [this](const platform::Notification& notification) {
          auto state =
              platform::userInfoValue<std::string>(notification.userInfo, "AssetDownloadStateKey");
          heard.push_back(state.value_or("?"));
          if (onState) onState(heard.back());
        }));
    observers.push_back(center->addObserver(
        orvu::AssetDownloadProgressNotification, nullptr, nullptr,
        [this](const platform::Notification& notification) {
          auto fraction =
              platform::userInfoValue<double>(notification.userInfo, "AssetPercentDownloadedKey");
          if (onProgress && fraction) onProgress(*fraction);
        }));
  }
  void TearDown() override {
    for (const auto& observer : observers) center->removeObserver(observer);
    RoadTest::TearDown();
  }

  void start() { asset->startDownload(orvu::Token{"token-pause"}); }

  // The video's entry in the list asked for all three states; none when it
  // is left out.
  std::optional<State> listed() const {
    auto list = orvu::Lumeno::getListOfDownloads(
        orvu::DownloadInfoFilter(std::vector<std::string>{VideoService::kFpsVideo},
                                 {State::downloaded, State::downloading, State::paused}));
    if (list.empty()) return std::nullopt;
    return list.front().status();
  }
  static std::string text(std::optional<State> state) {
    return state ? std::string(state->rawValue()) : "left out";
  }

  // The host's signs of a download's end: the list shows the video as
  // downloaded, and the caption files are in its package.
  void expectEndedDownloaded() const {
    EXPECT_TRUE(pumpMainUntil([&] { return listed() == State::downloaded; }))
        << "listed: " << text(listed());
    EXPECT_EQ(asset->getDownloadState(), State::downloaded);
    EXPECT_EQ(captionFilesOnDisk(), FpsVideoExtras::kCaptionTracks.size());
    EXPECT_TRUE(host->errors().empty());
  }

  // How many of the caption files lie, whole, in the downloaded packages.
  static std::size_t captionFilesOnDisk() {
    std::vector<std::string> contents;
    std::error_code ignored;
    auto downloads = platform::Home::directory() / "Library" / "Downloads";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(downloads, ignored)) {
      if (!entry.is_regular_file(ignored)) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::size_t found = 0;
    for (const auto& track : FpsVideoExtras::kCaptionTracks)
      found += std::count(contents.begin(), contents.end(), track.webVtt) > 0;
    return found;
  }

  std::size_t captionRequests() const {
    std::size_t count = 0;
    for (const auto& track : FpsVideoExtras::kCaptionTracks)
      count += service.server().requestCount(
          FpsVideoExtras::captionPath(VideoService::kFpsVideo, track));
    return count;
  }

  std::shared_ptr<platform::NotificationCenter> center =
      platform::NotificationCenter::defaultCenter();
  std::vector<platform::NotificationCenter::Token> observers;
  std::shared_ptr<orvu::OrvuAsset> asset;
  std::vector<std::string> heard;  // the states, in order
  std::function<void(const std::string&)> onState;
  std::function<void(double)> onProgress;
};

// The host pauses, or cancels, after the video's selection is whole, while
// its completion is already on its way to the main queue.
TEST_F(DownloadPauseTest, APauseOrACancelThatMeetsTheFirstSelectionsEndLeavesADownloadThatMovesOn) {
  // The caption files come late, as from a slow server.
  service.delayCaptions(1);
  bool called = false;
  std::function<void()> call;
  std::size_t captionsBefore = 0;  // asked for by an earlier download
  onProgress = [&](double fraction) {
    if (called || fraction < 1) return;
    // The download asks for a caption file only after it has sent the video
    // selection's completion to the main queue, where it waits behind this
    // notification: the call runs between the two. The main queue is not
    // pumped here.
    auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (captionRequests() == captionsBefore && std::chrono::steady_clock::now() < bound)
      std::this_thread::yield();
    ASSERT_GT(captionRequests(), captionsBefore);
    call();
    called = true;
  };

  SCOPED_TRACE("a pause");
  call = [&] { asset->pauseDownload(); };
  start();
  ASSERT_TRUE(pumpMainUntil([&] { return called && heard.back() == "downloaded"; }));
  EXPECT_EQ(heard, (std::vector<std::string>{"downloading", "paused", "downloaded"}));
  // "downloaded" overtook the pause: the host's resume is refused, and the
  // download goes on without it.
  asset->resumeDownload();
  expectEndedDownloaded();
  EXPECT_EQ(heard, (std::vector<std::string>{"downloading", "paused", "downloaded"}));

  SCOPED_TRACE("a cancel");
  asset->deleteDownload();
  heard.clear();
  called = false;
  captionsBefore = captionRequests();
  call = [&] { asset->cancelDownload(); };
  auto manager = orvu::AssetPersistenceManager::shared();
  start();
  ASSERT_TRUE(pumpMainUntil([&] { return called && manager->activeDownloadsMap().empty(); }));
  // Nothing announces the cancelled copy; the host may start again.
  EXPECT_EQ(heard, std::vector<std::string>{"downloading"});
  EXPECT_EQ(asset->getDownloadState(), State::notDownloaded);
  EXPECT_EQ(text(listed()), "left out");
  service.delayCaptions(0);
  start();
  expectEndedDownloaded();
  EXPECT_EQ(heard.front(), "downloading");
  EXPECT_EQ(heard[1], "downloading");
}

// Other turns of pause, resume and cancel: the host's calls take each
// download to its end.
TEST_F(DownloadPauseTest, OtherTurnsOfPauseResumeAndCancelEndListedAsDownloaded) {
  // The download is under way and has asked for a segment; none has come.
  auto startWithSegmentsHeld = [&] {
    service.holdSegments();
    auto before = service.segmentRequests();
    start();
    EXPECT_TRUE(pumpMainUntil([&] { return service.segmentRequests() > before; }));
  };
  struct Case {
    const char* name;
    std::function<void()> drive;  // from the start on
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"a pause before the first progress, then a resume",
       [&] {
         startWithSegmentsHeld();
         asset->pauseDownload();
         EXPECT_EQ(asset->getDownloadState(), State::paused);
         EXPECT_EQ(text(listed()), "paused");
         service.releaseSegments();
         asset->resumeDownload();
       },
       {"downloading", "paused", "downloading", "downloaded"}},
      {"a pause, then a cancel, then a new start",
       [&] {
         startWithSegmentsHeld();
         asset->pauseDownload();
         asset->cancelDownload();  // the host hears nothing of its own cancel
         EXPECT_EQ(asset->getDownloadState(), State::notDownloaded);
         EXPECT_EQ(text(listed()), "left out");
         service.releaseSegments();
         start();
       },
       {"downloading", "paused", "downloading", "downloaded"}},
      {"a resume and a pause while the caption files come: both refused",
       [&] {
         service.delayCaptions(1);
         onState = [&](const std::string& state) {
           if (state != "downloaded") return;
           asset->resumeDownload();
           asset->pauseDownload();
         };
         start();
       },
       {"downloading", "downloaded"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    c.drive();
    expectEndedDownloaded();
    EXPECT_EQ(heard, c.heard);

    onState = nullptr;
    service.delayCaptions(0);
    asset->deleteDownload();
    EXPECT_EQ(asset->getDownloadState(), State::notDownloaded);
  }
}

}  // namespace
