#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/DownloadHostTest.hpp"

namespace {

using testsupport::pumpMainUntil;

// A host downloading the fps video, which pauses and resumes.
class DownloadPauseTest : public e2e::DownloadHostTest {};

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

// The host pauses while the download's licence answer is on its way, which
// the service holds: before the download's task exists.
class DownloadPausedBeforeItsTaskTest : public e2e::DownloadHostTest {
 protected:
  void startAndPauseWhileTheLicenceIsHeld() {
    service.holdNextLicence();
    start();
    ASSERT_TRUE(pumpMainUntil([&] { return service.licenceHeld(); }));
    asset->pauseDownload();
    // Heard at once, from the host's own call.
    EXPECT_EQ(heard, (std::vector<std::string>{"downloading", "paused"}));
    EXPECT_EQ(asset->downloadState(), State::paused);
  }
};

TEST_F(DownloadPausedBeforeItsTaskTest, ThePauseHoldsOnceTheTaskIsMadeUntilTheResume) {
  const auto segmentsBefore = service.segmentRequests();
  startAndPauseWhileTheLicenceIsHeld();
  service.releaseLicence();
  ASSERT_TRUE(pumpMainUntil([&] { return taskMade(); }));
  // Made, but suspended: it fetches nothing.
  testsupport::pumpMain();
  EXPECT_EQ(asset->getDownloadState(), State::paused);
  EXPECT_EQ(text(listed()), "paused");
  EXPECT_EQ(service.segmentRequests(), segmentsBefore);
  asset->resumeDownload();
  expectEndedDownloaded();
  EXPECT_EQ(heard,
            (std::vector<std::string>{"downloading", "paused", "downloading", "downloaded"}));

  SCOPED_TRACE("with the key kept: paused at once, before the main queue's next turn");
  asset->deleteDownload();
  heard.clear();
  const auto licences = service.licenceRequests(VideoService::kLicencePaths[0]);
  start();
  asset->pauseDownload();
  EXPECT_EQ(heard, (std::vector<std::string>{"downloading", "paused"}));
  ASSERT_TRUE(pumpMainUntil([&] { return taskMade(); }));
  testsupport::pumpMain();
  EXPECT_EQ(asset->getDownloadState(), State::paused);
  EXPECT_EQ(text(listed()), "paused");
  asset->resumeDownload();
  expectEndedDownloaded();
  EXPECT_EQ(heard,
            (std::vector<std::string>{"downloading", "paused", "downloading", "downloaded"}));
  EXPECT_EQ(service.licenceRequests(VideoService::kLicencePaths[0]), licences);
  EXPECT_EQ(failures, std::vector<std::int64_t>{});
}

TEST_F(DownloadPausedBeforeItsTaskTest, AResumeBeforeTheTaskExistsLetsItRunOnceMade) {
  startAndPauseWhileTheLicenceIsHeld();
  asset->resumeDownload();
  EXPECT_EQ(heard, (std::vector<std::string>{"downloading", "paused", "downloading"}));
  service.releaseLicence();
  expectEndedDownloaded();
  EXPECT_EQ(heard,
            (std::vector<std::string>{"downloading", "paused", "downloading", "downloaded"}));
}

// A licence failure, then the host's cancel, each while paused so: the
// download ends with nothing left, and a new start downloads once.
TEST_F(DownloadPausedBeforeItsTaskTest, AFailureOrACancelEndsItWithNothingLeft) {
  {
    SCOPED_TRACE("the licence request fails");
    service.failLicences(VideoService::kLicencePaths[0], 1, 403, 2003);
    startAndPauseWhileTheLicenceIsHeld();
    service.releaseLicence();
    ASSERT_TRUE(pumpMainUntil([&] { return !failures.empty(); }));
    testsupport::pumpMain();
    EXPECT_EQ(failures, std::vector<std::int64_t>{2003});
    EXPECT_EQ(heard, (std::vector<std::string>{"downloading", "paused"}));
    EXPECT_FALSE(taskMade());
    expectNotDownloaded();
  }
  {
    SCOPED_TRACE("the host cancels");
    heard.clear();
    startAndPauseWhileTheLicenceIsHeld();
    asset->cancelDownload();  // the host hears nothing of its own cancel
    service.releaseLicence();
    // The key arrives and is kept; no download starts.
    ASSERT_TRUE(pumpMainUntil([&] {
      return service.licenceRequests(VideoService::kLicencePaths[0]) == 2 && !service.licenceHeld();
    }));
    testsupport::pumpMain();
    EXPECT_FALSE(taskMade());
    EXPECT_EQ(heard, (std::vector<std::string>{"downloading", "paused"}));
    expectNotDownloaded();
  }
  heard.clear();
  start();
  expectEndedDownloaded();
  EXPECT_EQ(heard, (std::vector<std::string>{"downloading", "downloaded"}));
  EXPECT_EQ(failures, std::vector<std::int64_t>{2003});
}

}  // namespace
