// A downloaded video whose copy is being removed when the process is killed,
// or when a file call fails: the next start reads it either downloaded, with
// the whole package, listed and playing offline, or not downloaded, with
// nothing of it left. The first run happens in a child process that a seam in
// the system's file calls stops at the n-th step of the removal, for every n.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OrvuFramework/Core/DownloadInfo.hpp"
#include "OrvuFramework/Core/DownloadInfoFilter.hpp"
#include "OrvuFramework/Core/MetadataStorageManager.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "tests/streaming/DownloadService.hpp"
#include "tests/streaming/LicenceService.hpp"
#include "tests/streaming_kills/FileChangeSeam.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/FpsVideoExtras.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/VideoService.hpp"

namespace {

using namespace downloadservice;
using testsupport::VideoService;
using Form = testsupport::LicenceProtocolExpectation::CredentialForm;

constexpr const char* kChildVariable = "ORVU_DOWNLOAD_REMOVAL_CHILD";
constexpr const char* kFirstRunTest = "DownloadRemovalChild.DISABLED_DownloadsThenRemoves";
constexpr const char* kNextStartTest = "DownloadRemovalChild.DISABLED_StartsAgain";
constexpr const char* kVideo = VideoService::kFpsVideo;
constexpr const char* kToken = "token-download";
// The first run's exit status when the removal ended before the seam's step.
constexpr int kSeamNotReached = 10;

// How the host takes the copy away.
enum class Removal {
  deleteDownload,        // deleteDownload() on the downloaded video
  cancelInCaptionPhase,  // cancelDownload() while the task still fetches captions into the copy
  cancelAfterEnd,        // cancelDownload() on the downloaded video
};

const char* nameOf(Removal removal) {
  switch (removal) {
    case Removal::deleteDownload:
      return "Delete";
    case Removal::cancelInCaptionPhase:
      return "CancelInTheCaptionPhase";
    case Removal::cancelAfterEnd:
      return "CancelAfterTheEnd";
  }
  return "?";
}

// The package files of the copy, relative to the package, sorted.
std::string packageFiles(const fs::path& package) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (fs::recursive_directory_iterator it(package, ignored); it != fs::end(it);
       it.increment(ignored))
    names.push_back(fs::relative(it->path(), package).string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& name : names) out += name + "\n";
  return out;
}

fs::path recordedFilesPath() {
  return platform::Home::directory() / "package-files.txt";
}

std::string recordedFiles() {
  auto bytes = platform::FileManager::defaultManager().contents(recordedFilesPath());
  return bytes ? platform::stringFromData(*bytes) : std::string();
}

// The host's asset of the video, from the stored metadata.
std::shared_ptr<orvu::OrvuAsset> hostAsset() {
  auto stored = orvu::MetadataStorageManager::shared()->getAllStoredMetadata();
  auto found = stored.find(kVideo);
  return found == stored.end() ? nullptr : orvu::OrvuAssetBuilder::build(kVideo, found->second);
}

std::vector<fs::path> watchedFolders() {
  auto library = platform::Home::directory() / "Library";
  return {library / "Downloads", library / "Preferences"};
}

bool lineContains(const testsupport::LogCapture& log, const std::string& text) {
  auto lines = log.lines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const auto& line) { return line.find(text) != std::string::npos; });
}

// The first run: downloads the video whole, then takes its copy away as the
// environment says ("<removal> <action> <n>"), the seam armed at step n.
TEST(DownloadRemovalChild, DISABLED_DownloadsThenRemoves) {
  auto setting = platform::ProcessInfo::environment(kChildVariable);
  ASSERT_TRUE(setting);
  int removal = 0, action = 0, step = 0;
  ASSERT_EQ(std::sscanf(setting->c_str(), "%d %d %d", &removal, &action, &step), 3);

  orvu::Lumeno::setEnableTallyo(false);
  LoopbackServer::trustTestCA();
  platform::URLSessionConfiguration::setDefaultTimeoutCap(20);
  VideoService service;
  ASSERT_TRUE(service.start());
  ASSERT_TRUE(service.writeMetadataStore(platform::Home::documents().string()));
  service.expectCredentials({Form::token, kToken, std::nullopt});
  const auto how = static_cast<Removal>(removal);
  auto asset = hostAsset();
  ASSERT_TRUE(asset);
  auto manager = orvu::AssetPersistenceManager::shared();
  assettest::NotificationRecorder states(platform::NotificationCenter::defaultCenter(),
                                         orvu::AssetDownloadStateChangedNotification);

  if (how == Removal::cancelInCaptionPhase) {
    // The first selection is whole, its copy stored and announced; the task
    // waits for the caption files, which the service answers late, with
    // their folders made in the copy.
    service.delayCaptions(30);
    const auto firstCaption = testsupport::FpsVideoExtras::captionPath(
        kVideo, testsupport::FpsVideoExtras::kCaptionTracks.front());
    asset->startDownload(orvu::Token{kToken});
    ASSERT_TRUE(pumpMainUntil(
        [&] {
          return asset->getDownloadState() == State::downloaded &&
                 service.server().requestCount(firstCaption) > 0;
        },
        kDownloadBound));
    ASSERT_FALSE(manager->activeDownloadsMap().empty());
  } else {
    asset->startDownload(orvu::Token{kToken});
    ASSERT_TRUE(pumpMainUntil(
        [&] {
          return asset->getDownloadState() == State::downloaded &&
                 manager->activeDownloadsMap().empty() && fs::exists(posterPath(kVideo));
        },
        kDownloadBound));
    ASSERT_TRUE(sessionEmpties(manager->assetDownloadURLSession()));
  }
  auto local = manager->localAsset(kVideo);
  ASSERT_TRUE(local);
  const fs::path package = local->url().path();
  const std::string files = packageFiles(package);
  ASSERT_NE(files.find("master.m3u8"), std::string::npos);
  std::ofstream(recordedFilesPath()) << files;

  testsupport::LogCapture log;
  const auto statesBefore = states.count();
  const auto what = static_cast<killseam::At>(action);
  if (how == Removal::deleteDownload) {
    killseam::arm(step, what, watchedFolders(), EIO);
    asset->deleteDownload();
  } else if (how == Removal::cancelAfterEnd) {
    killseam::arm(step, what, watchedFolders(), EIO);
    asset->cancelDownload();
  } else {
    // The task's end, which the cancel brings, takes the copy away.
    killseam::arm(step, what, watchedFolders(), EIO);
    asset->cancelDownload();
    ASSERT_TRUE(pumpMainUntil([&] { return manager->activeDownloadsMap().empty(); }));
  }
  killseam::disarm();
  const bool reached = killseam::counted() >= step;
  std::fprintf(stderr, "the removal took %d steps\n", killseam::counted());

  if (what == killseam::At::fail && how != Removal::cancelInCaptionPhase) {
    // At once, in this run: taken away whole, or left as it was and said so.
    // The host hears a delete; its own cancel it does not hear.
    auto received = states.received();
    const auto heard = static_cast<std::size_t>(
        std::count_if(received.begin() + statesBefore, received.end(), [](auto& info) {
          return platform::userInfoValue<std::string>(info, "AssetDownloadStateKey") ==
                 "not downloaded";
        }));
    if (asset->getDownloadState() == State::notDownloaded) {
      EXPECT_EQ(heard, how == Removal::deleteDownload ? 1U : 0U);
      EXPECT_EQ(asset->downloadState(), State::notDownloaded);
      EXPECT_FALSE(hasBookmark(kVideo));
    } else {
      EXPECT_EQ(states.count(), statesBefore);
      EXPECT_TRUE(lineContains(log, "An error occurred deleting the file: "));
      EXPECT_EQ(asset->getDownloadState(), State::downloaded);
      EXPECT_EQ(asset->downloadState(), State::downloaded);
      EXPECT_TRUE(hasBookmark(kVideo));
      EXPECT_EQ(packageFiles(package), files);
    }
  }
  service.stop();
  std::_Exit(::testing::Test::HasFailure() ? 1 : reached ? 0 : kSeamNotReached);
}

// The next run, on the first run's home: one of the two sound states.
TEST(DownloadRemovalChild, DISABLED_StartsAgain) {
  ASSERT_TRUE(platform::ProcessInfo::environment(kChildVariable));
  orvu::Lumeno::setEnableTallyo(false);
  auto delegate = std::make_shared<licenceservice::RecordingDelegate>();
  orvu::Lumeno::setPlaybackDelegate(delegate);
  auto asset = hostAsset();
  ASSERT_TRUE(asset);

  auto state = asset->getDownloadState();
  auto listed =
      orvu::Lumeno::getListOfDownloads(orvu::DownloadInfoFilter(std::nullopt, {State::downloaded}));
  auto packages = packagesIn(platform::Home::directory());
  if (state == State::downloaded) {
    ASSERT_EQ(packages.size(), 1u) << "a copy and leftovers beside it";
    EXPECT_EQ(packageFiles(packages[0]), recordedFiles()) << "not the whole copy";
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].mediaInfo().videoId(), kVideo);
    asset->playOffline();
    EXPECT_TRUE(
        pumpMainUntil([&] { return delegate->ready > 0 || !delegate->reported().empty(); }));
    EXPECT_EQ(delegate->ready, 1);
    EXPECT_EQ(delegate->reported(), std::vector<std::int64_t>{});
  } else {
    EXPECT_EQ(state, State::notDownloaded);
    EXPECT_TRUE(listed.empty());
    for (const auto& package : packages) ADD_FAILURE() << "left over: " << package;
    EXPECT_FALSE(platform::UserDefaults::standard()->object(kVideo)) << "its bookmark stayed";
  }
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

struct Row {
  Removal removal;
  killseam::At action;
  int step;
  bool last;  // past the removal's last step: the seam must not be reached
};

std::string nameOf(const Row& row) {
  return std::string(nameOf(row.removal)) +
         (row.action == killseam::At::kill ? "KilledAtStep" : "FailedAtStep") +
         std::to_string(row.step);
}

void PrintTo(const Row& row, std::ostream* os) {
  *os << nameOf(row);
}

// The steps (file calls in the downloads and preferences folders) that each
// removal takes; one row more shows the table reaches past them. A
// failing call is tried where the host's own delete meets it.
std::vector<Row> rows() {
  struct Table {
    Removal removal;
    killseam::At action;
    int steps;
  };
  const Table tables[] = {{Removal::deleteDownload, killseam::At::kill, 15},
                          {Removal::deleteDownload, killseam::At::fail, 15},
                          {Removal::cancelAfterEnd, killseam::At::kill, 15},
                          {Removal::cancelAfterEnd, killseam::At::fail, 15},
                          {Removal::cancelInCaptionPhase, killseam::At::kill, 9}};
  std::vector<Row> out;
  for (const auto& table : tables)
    for (int step = 1; step <= table.steps + 1; ++step)
      out.push_back({table.removal, table.action, step, step == table.steps + 1});
  return out;
}

class DownloadRemoval : public ::testing::TestWithParam<Row> {};

TEST_P(DownloadRemoval, TheNextStartReadsTheCopyWholeOrGone) {
  const auto& row = GetParam();
  testsupport::TempHome home;
  std::string setting = std::to_string(static_cast<int>(row.removal)) + " " +
                        std::to_string(static_cast<int>(row.action)) + " " +
                        std::to_string(row.step);
  auto first = testsupport::runTestInChild(kFirstRunTest, kChildVariable, setting, 90);
  // Each row but the last stops the removal at its own step.
  const bool stopped =
      row.action == killseam::At::kill ? first.signal == SIGKILL : first.succeeded();
  if (row.last) {
    ASSERT_EQ(first.exitStatus, kSeamNotReached)
        << "the removal takes more steps than the table holds; first run: " << first.describe();
  } else {
    ASSERT_TRUE(stopped) << "first run: " << first.describe();
  }
  EXPECT_EQ(testsupport::runTestInChildProcess(kNextStartTest, kChildVariable, "start"), "");
}

INSTANTIATE_TEST_SUITE_P(Steps, DownloadRemoval, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return nameOf(info.param); });

}  // namespace
