// A download interrupted by the end of the process, then a relaunch: the
// first run happens in a child process that ends at a chosen point.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <thread>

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
constexpr const char* kNextStartTest = "AssetDownloadRelaunchChild.DISABLED_StartsWithoutLeftovers";

// Where the first run ends. The last two end it at the n-th file event of the
// download (a file made, written or renamed in its folders) or at the n-th
// temporary file of an atomic write, as a kill would.
enum class EndPoint {
  betweenSegments,
  whilePaused,
  afterCancel,
  afterCompletion,
  pausedBeforeItsTask,
  atFileEvent,
  inAtomicWrite
};

// Ends the process with the n-th counted event in the folders a download
// writes to (folders made meanwhile are watched as they appear).
void endProcessAtFileEvent(const fs::path& home, int n, bool onlyTemporaryFiles) {
  constexpr std::uint32_t kEvents = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO;
  int events = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(events, 0);
  std::map<int, fs::path> watched;
  for (auto folder : {home / "Library" / "Downloads", home / "Library" / "AssetDownloadSessions",
                      home / "Library" / "Preferences", home / "Documents" / "Posters"}) {
    fs::create_directories(folder);
    watched[::inotify_add_watch(events, folder.c_str(), kEvents)] = folder;
  }
  std::thread([events, n, onlyTemporaryFiles, watched]() mutable {
    alignas(inotify_event) char buffer[8192];
    int seen = 0;
    for (;;) {
      ssize_t length = ::read(events, buffer, sizeof buffer);
      if (length <= 0) continue;
      for (char* at = buffer; at < buffer + length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        std::string name = event->len ? event->name : "";
        bool folder = event->mask & IN_ISDIR;
        if ((event->mask & IN_CREATE) && folder) {
          auto path = watched[event->wd] / name;
          watched[::inotify_add_watch(events, path.c_str(), kEvents)] = path;
        }
        bool counts =
            !onlyTemporaryFiles || ((event->mask & IN_CREATE) && !folder && name.starts_with("."));
        if (counts && ++seen == n) std::_Exit(0);
      }
    }
  }).detach();
}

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
  if (end == EndPoint::atFileEvent || end == EndPoint::inAtomicWrite)
    endProcessAtFileEvent(platform::Home::directory(), segment, end == EndPoint::inAtomicWrite);
  if (end == EndPoint::betweenSegments) {
    // The process ends while the service answers that segment.
    server.route("/v/video/seg" + std::to_string(segment) + ".mp4",
                 [](const LoopbackRequest&) -> LoopbackAnswer { std::_Exit(0); });
  } else if (end != EndPoint::atFileEvent && end != EndPoint::inAtomicWrite) {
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
      ASSERT_TRUE(pumpMainUntil([&] { return gate.waiting() == kSegments; }));
      ASSERT_TRUE(pumpMainUntil([&] { return asset->downloadState() == State::downloading; }));
      asset->pauseDownload();
      ASSERT_TRUE(onlyTask());
      ASSERT_EQ(onlyTask()->state(), TaskState::suspended);
      std::_Exit(0);
    case EndPoint::afterCancel:
      ASSERT_TRUE(pumpMainUntil([&] { return gate.waiting() == kSegments; }));
      asset->cancelDownload();
      std::_Exit(0);
    case EndPoint::pausedBeforeItsTask:
      // The main queue has not turned since the start: the task is still to
      // be made, and is made suspended.
      asset->pauseDownload();
      ASSERT_TRUE(pumpMainUntil([&] { return onlyTask() != nullptr; }));
      ASSERT_EQ(onlyTask()->state(), TaskState::suspended);
      ASSERT_EQ(asset->getDownloadState(), State::paused);
      std::_Exit(0);
    case EndPoint::afterCompletion:
    case EndPoint::atFileEvent:
    case EndPoint::inAtomicWrite:
      gate.release();
      ASSERT_TRUE(
          pumpMainUntil([&] { return hasBookmark("vid-1") && !onlyTask(); }, kDownloadBound));
      std::_Exit(0);
  }
}

// The next run: starts the download manager, waits until the tasks of the
// first run have ended, and finds nothing left over: no task record, no
// package but the bookmarked one, no temporary file.
TEST(AssetDownloadRelaunchChild, DISABLED_StartsWithoutLeftovers) {
  ASSERT_TRUE(platform::ProcessInfo::environment(kChildVariable));
  auto manager = orvu::AssetPersistenceManager::shared();
  EXPECT_TRUE(sessionEmpties(manager->assetDownloadURLSession()))
      << "tasks of the first run are still in the session";
  EXPECT_EQ(recordedTaskCount(), 0u);
  auto home = platform::Home::directory();
  auto local = manager->localAsset("vid-1");
  for (const auto& package : packagesIn(home)) {
    std::error_code ignored;
    EXPECT_TRUE(local && fs::equivalent(package, local->url().path(), ignored))
        << "orphan package " << package;
  }
  for (const auto& file : temporaryFilesIn(home)) ADD_FAILURE() << "temporary file " << file;
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

// Where a kill lands: `at` plus, when `spread` is set, a random count below it.
struct KillPoint {
  const char* name;
  EndPoint end;
  int at;
  int spread;
};

void PrintTo(const KillPoint& point, std::ostream* os) {
  *os << point.name;
}

// Kills at fixed points and at varying ones, each a test of its own (two
// processes each: a loaded machine starts one in seconds), in a home of its own.
class AssetDownloadRelaunchLeftovers : public ::testing::TestWithParam<KillPoint> {};

TEST_P(AssetDownloadRelaunchLeftovers, NoneOutliveTheNextStart) {
  const auto& point = GetParam();
  std::random_device seed;
  int at = point.at + (point.spread ? static_cast<int>(seed() % point.spread) : 0);
  std::string setting = std::to_string(static_cast<int>(point.end)) + " " + std::to_string(at);
  SCOPED_TRACE("end point and count: " + setting);
  testsupport::TempHome home;
  ASSERT_EQ(testsupport::runTestInChildProcess(kChildTest, kChildVariable, setting), "");
  EXPECT_EQ(testsupport::runTestInChildProcess(kNextStartTest, kChildVariable, "start"), "");
}

const KillPoint kKillPoints[] = {
    {"BetweenSegments", EndPoint::betweenSegments, 0, kSegments},
    {"WhilePaused", EndPoint::whilePaused, 0, 0},
    {"AfterCancel", EndPoint::afterCancel, 0, 0},
    {"PausedBeforeItsTask", EndPoint::pausedBeforeItsTask, 0, 0},
    {"InFirstAtomicWrite", EndPoint::inAtomicWrite, 1, 0},
    {"InSecondAtomicWrite", EndPoint::inAtomicWrite, 2, 0},
    {"InALaterAtomicWrite", EndPoint::inAtomicWrite, 3, 8},
    {"AtAFileEvent", EndPoint::atFileEvent, 1, 40},
    {"AtAnotherFileEvent", EndPoint::atFileEvent, 1, 40},
};

INSTANTIATE_TEST_SUITE_P(KillPoints, AssetDownloadRelaunchLeftovers,
                         ::testing::ValuesIn(kKillPoints),
                         [](const auto& info) { return std::string(info.param.name); });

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
                                      "AfterCompletion", "PausedBeforeItsTask"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EndPoints, AssetDownloadRelaunchTest,
                         ::testing::Values(EndPoint::betweenSegments, EndPoint::whilePaused,
                                           EndPoint::afterCancel, EndPoint::afterCompletion,
                                           EndPoint::pausedBeforeItsTask),
                         endPointName);

}  // namespace
