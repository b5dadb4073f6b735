// A download interrupted by the end of the process, then a relaunch: the
// first run happens in a child process that ends at a chosen point.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>

#include "Platform/AVFoundation/AVAggregateAssetDownloadTask.hpp"
#include "Platform/AVFoundation/AVAssetDownloadURLSession.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "tests/streaming/DownloadService.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempHome.hpp"

namespace {

using namespace downloadservice;
using TaskState = platform::AVAggregateAssetDownloadTask::State;

constexpr const char* kChildVariable = "ORVU_DOWNLOAD_RELAUNCH_CHILD";
constexpr const char* kChildTest =
    "AssetDownloadRelaunchChild.DISABLED_DownloadsUntilTheProcessEnds";

enum class EndPoint { betweenSegments, whilePaused, afterCancel, afterCompletion };

std::shared_ptr<platform::AVAggregateAssetDownloadTask> onlyTask() {
  auto map = orvu::AssetPersistenceManager::shared()->activeDownloadsMap();
  return map.empty() ? nullptr : map.begin()->first;
}

// The first run: downloads "vid-1" from a service of its own and ends the
// process at the point named in the environment ("<point> <segment>").
TEST(AssetDownloadRelaunchChild, DISABLED_DownloadsUntilTheProcessEnds) {
  auto setting = platform::ProcessInfo::environment(kChildVariable);
  ASSERT_TRUE(setting);
  int point = 0, segment = 0;
  ASSERT_EQ(std::sscanf(setting->c_str(), "%d %d", &point, &segment), 2);
  auto end = static_cast<EndPoint>(point);

  LoopbackServer::trustTestCA();
  platform::URLSessionConfiguration::setDefaultTimeoutCap(20);
  LoopbackServer server;
  ASSERT_TRUE(server.start());
  SegmentGate gate;
  serveVideo(server, gate);
  if (end == EndPoint::betweenSegments) {
    // The process ends while the service answers that segment.
    server.route("/v/video/seg" + std::to_string(segment) + ".mp4",
                 [](const LoopbackRequest&) -> LoopbackAnswer { std::_Exit(0); });
  } else {
    gate.close();
  }
  auto asset = servedAsset(server, "vid-1");
  startDownload(asset);
  switch (end) {
    case EndPoint::betweenSegments:
      gate.release();
      pumpMainUntil([] { return false; }, std::chrono::seconds(20));
      FAIL() << "the download got past segment " << segment;
    case EndPoint::whilePaused:
      ASSERT_TRUE(pumpMainUntil([&] { return gate.waiting() == 1; }));
      ASSERT_TRUE(pumpMainUntil([&] { return asset->downloadState() == State::downloading; }));
      asset->pauseDownload();
      ASSERT_TRUE(onlyTask());
      ASSERT_EQ(onlyTask()->state(), TaskState::suspended);
      std::_Exit(0);
    case EndPoint::afterCancel:
      ASSERT_TRUE(pumpMainUntil([&] { return gate.waiting() == 1; }));
      asset->cancelDownload();
      std::_Exit(0);
    case EndPoint::afterCompletion:
      gate.release();
      ASSERT_TRUE(
          pumpMainUntil([&] { return hasBookmark("vid-1") && !onlyTask(); }, kDownloadBound));
      std::_Exit(0);
  }
}

class AssetDownloadRelaunchTest : public testsupport::TempHomeTest,
                                  public ::testing::WithParamInterface<EndPoint> {};

TEST_P(AssetDownloadRelaunchTest, TheNextRunReadsTheTruthAndCanDownloadAgain) {
  std::random_device seed;
  int segment = static_cast<int>(seed() % kSegments);
  RecordProperty("segment", segment);
  SCOPED_TRACE("ended at segment " + std::to_string(segment));
  auto failure = testsupport::runTestInChildProcess(
      kChildTest, kChildVariable,
      std::to_string(static_cast<int>(GetParam())) + " " + std::to_string(segment));
  ASSERT_EQ(failure, "");

  // The relaunch: the manager restores the session's tasks of the first run.
  LoopbackServer::trustTestCA();
  platform::URLSessionConfiguration::setDefaultTimeoutCap(20);
  auto manager = orvu::AssetPersistenceManager::shared();
  auto session = manager->assetDownloadURLSession();
  std::vector<std::shared_ptr<platform::AVAggregateAssetDownloadTask>> tasks;
  std::atomic<bool> answered{false};
  auto listTasks = [&] {
    answered = false;
    session->getAllTasks([&](auto all) {
      tasks = std::move(all);
      answered = true;
    });
    return pumpMainUntil([&] { return answered.load(); });
  };
  // Answered after the restore step, which cancels a suspended task of the
  // first run.
  ASSERT_TRUE(listTasks());
  EXPECT_TRUE(std::none_of(tasks.begin(), tasks.end(),
                           [](const auto& t) { return t->state() == TaskState::suspended; }));
  EXPECT_TRUE(manager->activeDownloadsMap().empty());

  LoopbackServer server;
  ASSERT_TRUE(server.start());
  SegmentGate gate;
  serveVideo(server, gate);
  auto asset = servedAsset(server, "vid-1");

  if (GetParam() == EndPoint::afterCompletion) {
    EXPECT_EQ(asset->getDownloadState(), State::downloaded);
    auto local = manager->localAsset("vid-1");
    ASSERT_TRUE(local);
    EXPECT_TRUE(fs::exists(fs::path(local->url().path()) / "master.m3u8"));
    // Files gone behind the library's back: no longer downloaded.
    fs::remove_all(local->url().path());
    EXPECT_EQ(asset->getDownloadState(), State::notDownloaded);
    asset = servedAsset(server, "vid-1");  // the host's fresh asset reads the same
    EXPECT_EQ(asset->downloadState(), State::notDownloaded);
  } else {
    EXPECT_EQ(asset->getDownloadState(), State::notDownloaded);
    EXPECT_FALSE(hasBookmark("vid-1"));
  }

  // A new download of the same video starts and completes.
  startDownload(asset);
  ASSERT_TRUE(pumpMainUntil([&] { return !manager->activeDownloadsMap().empty(); }));
  ASSERT_TRUE(pumpMainUntil(
      [&] {
        return manager->activeDownloadsMap().empty() && asset->downloadState() == State::downloaded;
      },
      kDownloadBound));
  EXPECT_EQ(asset->getDownloadState(), State::downloaded);
  auto local = manager->localAsset("vid-1");
  ASSERT_TRUE(local);
  EXPECT_TRUE(fs::exists(fs::path(local->url().path()) / "master.m3u8"));
}

std::string endPointName(const ::testing::TestParamInfo<EndPoint>& info) {
  static const char* const names[] = {"BetweenSegments", "WhilePaused", "AfterCancel",
                                      "AfterCompletion"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EndPoints, AssetDownloadRelaunchTest,
                         ::testing::Values(EndPoint::betweenSegments, EndPoint::whilePaused,
                                           EndPoint::afterCancel, EndPoint::afterCompletion),
                         endPointName);

}  // namespace
