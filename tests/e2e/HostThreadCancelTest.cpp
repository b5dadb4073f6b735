// A host's cancel from a thread of its own, at the moments when its download's
// start or its last events are still to run on the main queue: nothing of the
// download is heard once the cancel has returned but the rest of what the
// main thread was announcing as it came, from the main queue's next turns on
// every reading says "not downloaded" and no package is left, and a new start
// downloads once.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/DownloadHostTest.hpp"

namespace {

using testsupport::pumpMainUntil;

// How long a wait may last: a loaded machine runs this build slowly.
constexpr std::chrono::seconds kCancelWaitBound{20};
// How many times a race is run: each may take its turns differently.
constexpr int kRounds = 5;

// Waits, without pumping the main queue, until `condition` holds or the bound
// passes; whether it holds.
bool waitWithoutPumping(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + kCancelWaitBound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::yield();
  }
  return true;
}

class HostThreadCancelTest : public e2e::DownloadHostTest {
 protected:
  void SetUp() override {
    DownloadHostTest::SetUp();
    // Everything of the download that reaches the host, on whatever thread it
    // is announced.
    observers.push_back(center->addObserver(
        orvu::AssetDownloadStateChangedNotification, nullptr, nullptr,
        [this](const platform::Notification& notification) {
          note(platform::userInfoValue<std::string>(notification.userInfo, "AssetDownloadStateKey")
                   .value_or("?"));
        }));
    observers.push_back(center->addObserver(
        orvu::AssetDownloadProgressNotification, nullptr, nullptr,
        [this](const platform::Notification& notification) {
          auto fraction =
              platform::userInfoValue<double>(notification.userInfo, "AssetPercentDownloadedKey");
          note("progress " + std::to_string(fraction.value_or(-1)));
        }));
    observers.push_back(center->addObserver(orvu::AssetDownloadFailedNotification, nullptr, nullptr,
                                            [this](const platform::Notification& notification) {
                                              auto code = platform::userInfoValue<std::int64_t>(
                                                  notification.userInfo, "ErrorCode");
                                              note("failed " + std::to_string(code.value_or(0)));
                                            }));
  }

  void TearDown() override {
    // They may hold what a test body kept on its stack.
    onNotice = nullptr;
    onProgress = nullptr;
    onState = nullptr;
    DownloadHostTest::TearDown();
  }

  void note(const std::string& what) {
    {
      std::lock_guard lock(noticesMutex_);
      notices_.push_back(what);
      onMainThread_.push_back(std::this_thread::get_id() == mainThread_);
    }
    // Once noted: what the host does here comes after it.
    if (onNotice) onNotice(what);
  }
  std::size_t noticeCount() {
    std::lock_guard lock(noticesMutex_);
    return notices_.size();
  }
  std::vector<std::string> noticesSince(std::size_t mark) {
    std::lock_guard lock(noticesMutex_);
    return {notices_.begin() + static_cast<std::ptrdiff_t>(std::min(mark, notices_.size())),
            notices_.end()};
  }
  // The states among them.
  std::vector<std::string> statesSince(std::size_t mark) {
    auto states = noticesSince(mark);
    std::erase_if(states, [](const std::string& notice) {
      return notice.starts_with("progress ") || notice.starts_with("failed ");
    });
    return states;
  }

  // The host's cancel, on the calling thread: what was heard until it
  // returned is before the cancel.
  void cancelHere() {
    asset->cancelDownload();
    std::lock_guard lock(noticesMutex_);
    heardAtCancel_ = notices_.size();
    cancelled_ = true;
  }
  void cancelOnAHostThread() {
    std::thread([this] { cancelHere(); }).join();
  }
  bool cancelled() {
    std::lock_guard lock(noticesMutex_);
    return cancelled_;
  }
  std::vector<std::string> heardAfterTheCancel() {
    std::lock_guard lock(noticesMutex_);
    return {notices_.begin() + static_cast<std::ptrdiff_t>(heardAtCancel_), notices_.end()};
  }
  bool heardAfterTheCancelOnTheMainThread() {
    std::lock_guard lock(noticesMutex_);
    return std::all_of(onMainThread_.begin() + static_cast<std::ptrdiff_t>(heardAtCancel_),
                       onMainThread_.end(), [](bool onMain) { return onMain; });
  }

  // Starts the download on the main thread, which pumps the main queue on,
  // while a host thread cancels as soon as `cue` holds.
  void raceACancel(const std::function<bool()>& cue) {
    std::atomic<bool> done{false};
    bool cued = false;
    std::thread hostThread([&] {
      cued = waitWithoutPumping(cue);
      cancelHere();
      done = true;
    });
    start();
    EXPECT_TRUE(pumpMainUntil([&] { return done.load(); }, kCancelWaitBound));
    hostThread.join();
    EXPECT_TRUE(cued);
  }

  // The download is under way: its task is made and asks for a segment,
  // which the service holds.
  void startWithSegmentsHeld() {
    service.holdSegments();
    const auto before = service.segmentRequests();
    start();
    ASSERT_TRUE(pumpMainUntil([&] { return taskMade() && service.segmentRequests() > before; },
                              kCancelWaitBound));
  }

  // The package's master playlist names the variant's and every caption's
  // playlist: the download's work has written its last selection, and sends
  // that selection's completion and its own end to the main queue next.
  static bool packageWritten() {
    auto folders = packages();
    if (folders.size() != 1) return false;
    std::ifstream in(folders.front() / "master.m3u8", std::ios::binary);
    std::string master{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t playlists = 0;
    for (auto at = master.find("index.m3u8"); at != std::string::npos;
         at = master.find("index.m3u8", at + 1))
      ++playlists;
    return playlists == 1 + testsupport::FpsVideoExtras::kCaptionTracks.size();
  }

  // Nothing was heard after the cancel returned, but, when the main queue ran
  // meanwhile, the rest of the one announcement that the main thread was
  // making as the cancel came; a task that was made has ended by the main
  // queue's next turns, and then every reading says "not downloaded", with no
  // package left.
  enum class MainQueue { waited, ran };
  void expectTheCancelHeld(MainQueue mainQueue = MainQueue::waited) {
    ASSERT_TRUE(cancelled());
    EXPECT_TRUE(pumpMainUntil([] { return !taskMade(); }, kCancelWaitBound));
    testsupport::pumpMain();
    if (mainQueue == MainQueue::waited) {
      EXPECT_EQ(heardAfterTheCancel(), std::vector<std::string>{});
    } else {
      EXPECT_LE(heardAfterTheCancel().size(), 1U) << testing::PrintToString(heardAfterTheCancel());
      EXPECT_TRUE(heardAfterTheCancelOnTheMainThread());
    }
    expectNotDownloaded();
    // What a new start goes by.
    EXPECT_EQ(asset->downloadState(), State::notDownloaded);
    EXPECT_TRUE(host->errors().empty());
  }

  // A new start downloads once, with the kept key; a delete then leaves
  // nothing for the next case.
  void expectANewStartDownloadsOnce() {
    const auto licences = service.licenceRequests(VideoService::kLicencePaths[0]);
    const auto mark = noticeCount();
    start();
    expectEndedDownloaded();
    EXPECT_EQ(statesSince(mark), (std::vector<std::string>{"downloading", "downloaded"}));
    EXPECT_EQ(service.licenceRequests(VideoService::kLicencePaths[0]), licences);
    asset->deleteDownload();
    expectNotDownloaded();
    std::lock_guard lock(noticesMutex_);
    cancelled_ = false;
  }

  // The video was downloaded once and deleted: its key is kept, and a start
  // makes the download's task at the main queue's next turn.
  void downloadOnceAndDelete() {
    start();
    expectEndedDownloaded();
    asset->deleteDownload();
    expectNotDownloaded();
  }

  std::function<void(const std::string& notice)> onNotice;

 private:
  const std::thread::id mainThread_ = std::this_thread::get_id();
  std::mutex noticesMutex_;
  std::vector<std::string> notices_;  // guarded by noticesMutex_
  std::vector<bool> onMainThread_;    // for each notice; guarded by noticesMutex_
  std::size_t heardAtCancel_ = 0;     // guarded by noticesMutex_
  bool cancelled_ = false;            // guarded by noticesMutex_
};

// The cancel comes while the start is still making the download's task: on
// the main queue, which waits there for the master playlist, or before the
// main queue's turn comes.
TEST_F(HostThreadCancelTest, ACancelWhileTheStartMakesTheTaskEndsItUnannounced) {
  downloadOnceAndDelete();

  // The main queue makes the task and waits in it for the master playlist,
  // which the service holds; a host thread cancels meanwhile, then lets the
  // master playlist go.
  auto cancelWhileTheMasterIsHeld = [&](const std::function<void()>& startIt) {
    service.holdNextMaster();
    startIt();
    std::atomic<bool> done{false};
    bool held = false;
    std::thread hostThread([&] {
      held = waitWithoutPumping([&] { return service.masterHeld(); });
      if (held) cancelHere();
      service.releaseMaster();
      done = true;
    });
    EXPECT_TRUE(pumpMainUntil([&] { return done.load(); }, kCancelWaitBound));
    hostThread.join();
    ASSERT_TRUE(held) << "the master playlist was never asked for";
  };
  struct Case {
    const char* name;
    std::function<void()> startAndCancel;
  };
  const Case cases[] = {
      {"started on the main thread, cancelled on a host thread while the main queue waits for "
       "the master playlist",
       [&] { cancelWhileTheMasterIsHeld([&] { start(); }); }},
      {"started on one host thread, cancelled on another while the main queue waits for the "
       "master playlist",
       [&] { cancelWhileTheMasterIsHeld([&] { std::thread([&] { start(); }).join(); }); }},
      {"cancelled from the host's observer of its start's \"downloading\", on a host thread",
       [&] {
         onNotice = [&](const std::string& notice) {
           if (notice == "downloading" && !cancelled()) cancelHere();
         };
         std::thread([&] { start(); }).join();
         onNotice = nullptr;
       }},
      {"started and cancelled on a host thread before the main queue's next turn",
       [&] {
         std::thread([&] {
           start();
           cancelHere();
         }).join();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.startAndCancel();
    expectTheCancelHeld();
    expectANewStartDownloadsOnce();
  }
  EXPECT_EQ(failures, std::vector<std::int64_t>{});
}

// The cancel comes while the download's last events wait on the main queue,
// which is not pumped until the host thread's cancel has returned.
TEST_F(HostThreadCancelTest, ACancelWhileTheLastEventsWaitOnTheMainQueueHolds) {
  // The first selection is whole and the caption files, which the service
  // answers late, are asked for: the first selection's completion and its
  // progress wait on the main queue.
  auto untilTheFirstSelectionsEndWaits = [&] {
    service.delayCaptions(kCancelWaitBound.count());
    const auto captionsBefore = captionRequests();
    startWithSegmentsHeld();
    service.releaseSegments();
    ASSERT_TRUE(waitWithoutPumping([&] { return captionRequests() > captionsBefore; }));
  };
  struct Case {
    const char* name;
    std::function<void()> drive;
  };
  const Case cases[] = {
      {"the first selection's completion waits",
       [&] {
         untilTheFirstSelectionsEndWaits();
         cancelOnAHostThread();
       }},
      {"the first selection's completion waits; the host's observer of its pause on a host "
       "thread cancels",
       [&] {
         const auto mark = noticeCount();
         untilTheFirstSelectionsEndWaits();
         onNotice = [&](const std::string& notice) {
           if (notice == "paused" && !cancelled()) cancelHere();
         };
         std::thread([&] { asset->pauseDownload(); }).join();
         onNotice = nullptr;
         EXPECT_EQ(statesSince(mark), (std::vector<std::string>{"downloading", "paused"}));
       }},
      {"every selection's completion and the task's end wait",
       [&] {
         startWithSegmentsHeld();
         service.releaseSegments();
         ASSERT_TRUE(waitWithoutPumping([] { return packageWritten(); }));
         cancelOnAHostThread();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.drive();
    expectTheCancelHeld();
    service.delayCaptions(0);
    expectANewStartDownloadsOnce();
  }
  EXPECT_EQ(failures, std::vector<std::int64_t>{});
}

// A host thread cancels as the download nears its end while the main queue
// goes on running its events: the cancel races the selections' completions
// and the task's end.
TEST_F(HostThreadCancelTest, ACancelRacingTheLastEventsHolds) {
  std::atomic<bool> progressWhole{false};
  std::atomic<bool> downloadedHeard{false};
  onProgress = [&](double fraction) {
    if (fraction >= 1) progressWhole = true;
  };
  onNotice = [&](const std::string& notice) {
    if (notice == "downloaded") downloadedHeard = true;
  };
  const auto lastCaption = testsupport::FpsVideoExtras::captionPath(
      VideoService::kFpsVideo, testsupport::FpsVideoExtras::kCaptionTracks.back());
  std::size_t lastCaptionsBefore = 0;
  const auto poster = std::string("/posters/") + VideoService::kFpsVideo + ".jpeg";
  std::size_t postersBefore = 0;
  struct Case {
    const char* name;
    std::function<bool()> cue;
  };
  const Case cases[] = {
      {"as the progress reaches 1", [&] { return progressWhole.load(); }},
      {"as the first \"downloaded\" is heard", [&] { return downloadedHeard.load(); }},
      {"as the copy can be found: the first selection's bookmark is stored",
       [] {
         return orvu::AssetPersistenceManager::shared()->localAsset(VideoService::kFpsVideo) !=
                nullptr;
       }},
      {"as the last caption file is asked for",
       [&] { return service.server().requestCount(lastCaption) > lastCaptionsBefore; }},
      {"as the poster is asked for: the task's end runs",
       [&] { return service.server().requestCount(poster) > postersBefore; }},
  };
  for (const auto& c : cases) {
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
      progressWhole = false;
      downloadedHeard = false;
      lastCaptionsBefore = service.server().requestCount(lastCaption);
      postersBefore = service.server().requestCount(poster);
      raceACancel(c.cue);
      expectTheCancelHeld(MainQueue::ran);
      // What a failed round left would only be seen again.
      if (HasFailure()) return;
      expectANewStartDownloadsOnce();
    }
  }
  EXPECT_EQ(failures, std::vector<std::int64_t>{});
}

// A host thread cancels as soon as `cue` holds, `rounds` times, while the
// main queue goes on: the start's last steps, and the task's first ones, race
// the cancel.
class HostThreadCancelRacingTheStartTest : public HostThreadCancelTest {
 protected:
  void race(const std::function<bool()>& cue, int rounds) {
    downloadOnceAndDelete();
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      raceACancel(cue);
      expectTheCancelHeld(MainQueue::ran);
      // What a failed round left would only be seen again.
      if (HasFailure()) return;
      expectANewStartDownloadsOnce();
    }
    EXPECT_EQ(failures, std::vector<std::int64_t>{});
  }
};

// The start announces "downloading" right after it has put the task in the
// list: a narrow window, given many rounds.
TEST_F(HostThreadCancelRacingTheStartTest, ACancelAsSoonAsTheTaskIsMadeHolds) {
  race([] { return taskMade(); }, 4 * kRounds);
}

// The task makes its package, then tells where it is.
TEST_F(HostThreadCancelRacingTheStartTest, ACancelAsSoonAsItsPackageIsOnDiskHolds) {
  race([] { return !packages().empty(); }, kRounds);
}

}  // namespace
