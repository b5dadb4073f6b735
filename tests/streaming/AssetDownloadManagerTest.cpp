/*
 * Drives whole asset downloads against a loopback server and checks states, notifications, stored
 * files and bookmarks. A test serves a video, starts the download and pumps the main queue until a
 * condition holds, because the manager's callbacks arrive there. Gates hold chosen requests back
 * on the server, so that a pause, cancel, delete or failure meets the download at a known point.
 * Recorders collect the notifications from construction on, and most checks read the last state or
 * count from them. The last test covers the progress fraction alone, without a server.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "OrvuFramework/Core/ErrorReporter.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Core/OrvuErrorDefined.hpp"
#include "Platform/AVFoundation/AVAggregateAssetDownloadTask.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Dispatch/OperationQueue.hpp"
#include "tests/streaming/DownloadService.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TempHome.hpp"

namespace {

using namespace downloadservice;
using assettest::NotificationRecorder;
using platform::userInfoValue;
using TaskState = platform::AVAggregateAssetDownloadTask::State;

// A file that cannot be opened reads as an empty string, so a missing file fails the comparison
// instead of throwing.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives nullopt when the notification carries no state, which lastState() relies on to skip it.
std::optional<std::string> stateOf(const platform::UserInfo& info) {
  return userInfoValue<std::string>(info, "AssetDownloadStateKey");
}

// Gives each test its own server, gate, asset and recorders, while the manager is the shared
// instance that the SDK code uses too.
class AssetDownloadManagerTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    LoopbackServer::trustTestCA();
    platform::URLSessionConfiguration::setDefaultTimeoutCap(20);  // bounds a hang, never reached
    ASSERT_TRUE(server.start());
    // The asset points at this server, so the video has to be served before a test can start a
    // download.
    serveVideo(server, gate);
    asset = servedAsset(server, "vid-1");
  }

  std::shared_ptr<orvu::AssetPersistenceManager> manager() {
    return orvu::AssetPersistenceManager::shared();
  }
  // True while the manager still holds a task. Several tests wait for this to turn false, since a
  // state can be announced before the task has ended.
  bool tracked() { return !manager()->activeDownloadsMap().empty(); }
  // The last private state notification that carries a state.
  std::optional<platform::UserInfo> lastState() {
    auto all = states.received();
    // Searches from the newest back, passing over notifications without a state.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (stateOf(*it)) return *it;
    return std::nullopt;
  }
  // "downloaded" is posted once per selection, and both the first and the closing one have an
  // empty display name. Only together with an empty task map does it mean that the whole download
  // is over.
  bool finishedDownloaded() {
    auto last = lastState();
    return last && stateOf(*last) == "downloaded" && !tracked() &&
           userInfoValue<std::string>(*last, "AssetDownloadSelectionDisplayNameKey") == "";
  }
  void downloadToCompletion(const std::shared_ptr<orvu::OrvuAsset>& which) {
    startDownload(which);
    // Waits for the task to appear first. Otherwise the closing notification of an earlier
    // download, with nothing tracked yet, would satisfy the next wait at once. A failed assertion
    // leaves only this helper, not the calling test.
    ASSERT_TRUE(pumpMainUntil([&] { return tracked(); }));
    ASSERT_TRUE(pumpMainUntil([&] { return finishedDownloaded(); }, kDownloadBound));
  }
  // The video reads as not downloaded, with no bookmark and no package.
  void expectNoCopyLeft() {
    EXPECT_EQ(asset->getDownloadState(), State::notDownloaded);
    EXPECT_FALSE(hasBookmark("vid-1"));
    EXPECT_EQ(packagesIn(home.path()), std::vector<fs::path>{});
  }
  // A notification without a fraction becomes -1, which the range checks then catch.
  std::vector<double> fractions() {
    std::vector<double> out;
    for (const auto& info : progress.received())
      out.push_back(userInfoValue<double>(info, "AssetPercentDownloadedKey").value_or(-1));
    return out;
  }
  // A failure without a code becomes 0, so a test can demand a code other than 0.
  std::vector<std::int64_t> hostFailureCodes() {
    std::vector<std::int64_t> out;
    for (const auto& info : hostFailures.received())
      out.push_back(userInfoValue<std::int64_t>(info, "ErrorCode").value_or(0));
    return out;
  }

  LoopbackServer server;
  SegmentGate gate;
  std::shared_ptr<orvu::OrvuAsset> asset;
  NotificationRecorder states{orvu::sdkNotificationCenter(),
                              orvu::AssetDownloadStateChangedNotification};
  NotificationRecorder progress{orvu::sdkNotificationCenter(),
                                orvu::AssetDownloadProgressNotification};
  // Failures go to the default center, where the host listens, while states and progress use the
  // SDK's own center.
  NotificationRecorder hostFailures{platform::NotificationCenter::defaultCenter(),
                                    orvu::AssetDownloadFailedNotification};
};

TEST_F(AssetDownloadManagerTest, ADownloadCompletesWithProgressPerSelectionBookmarkAndPoster) {
  downloadToCompletion(asset);

  // One selection without captions, then one per caption: each reports its
  // own progress up to the whole duration, then its completion.
  std::vector<std::string> names;
  for (const auto& info : states.received()) {
    if (stateOf(info) != "downloaded") continue;
    names.push_back(
        userInfoValue<std::string>(info, "AssetDownloadSelectionDisplayNameKey").value_or("?"));
  }
  // The first name belongs to the selection without captions and the last one closes the download.
  // The literal is split after \xA7 because the following "a" is a hex digit and would become part
  // of the escape.
  EXPECT_EQ(names, (std::vector<std::string>{"", " English",
                                             " Fran\xC3\xA7"
                                             "ais",
                                             ""}));
  auto all = fractions();
  // Three selections, the one without captions and two with, each reach the full duration once.
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](double f) { return f > 0.999; }), 3);
  for (double f : all) {
    EXPECT_GT(f, 0.0);
    // The small margin allows for rounding in the division.
    EXPECT_LE(f, 1.0 + 1e-9);
  }
  EXPECT_TRUE(hostFailureCodes().empty());

  // The bookmark leads to the package, and the video reads as downloaded.
  ASSERT_TRUE(hasBookmark("vid-1"));
  auto local = manager()->localAsset("vid-1");
  ASSERT_TRUE(local);
  EXPECT_TRUE(fs::exists(fs::path(local->url().path()) / "master.m3u8"));
  EXPECT_EQ(packagesIn(home.path()).size(), 1U);
  EXPECT_EQ(asset->getDownloadState(), State::downloaded);
  EXPECT_EQ(asset->downloadState(), State::downloaded);  // through the registry's relay
  // The announced location is only needed until the bookmark is stored, so nothing may stay behind
  // in this map.
  EXPECT_TRUE(manager()->willDownloadToUrlMap().empty());

  // The poster follows, written as it came.
  ASSERT_TRUE(pumpMainUntil([&] { return fs::exists(posterPath("vid-1")); }));
  EXPECT_EQ(read(posterPath("vid-1")), kPoster);
}

TEST_F(AssetDownloadManagerTest, APausedDownloadWaitsAndCompletesAfterResume) {
  // Closed before the start, so that no segment can finish and the download is surely still
  // running when the pause comes.
  gate.close();
  startDownload(asset);
  // The video's segments are all on their way at once.
  ASSERT_TRUE(pumpMainUntil([&] { return gate.waiting() == kSegments; }));
  ASSERT_TRUE(pumpMainUntil([&] { return asset->downloadState() == State::downloading; }));

  asset->pauseDownload();
  // Read without pumping: the pause posts its notification before it returns.
  EXPECT_EQ(stateOf(*lastState()), "paused");
  EXPECT_EQ(asset->downloadState(), State::paused);
  EXPECT_EQ(asset->getDownloadState(), State::paused);

  // The segments on their way land and are reported in order; the work then
  // waits for the resume.
  std::size_t requests = server.journal().size();
  gate.release();
  ASSERT_TRUE(pumpMainUntil([&] { return progress.count() == kSegments; }));
  // Gives anything still queued on the main queue its turn, so that the checks below would see a
  // late request or state.
  testsupport::pumpMain();
  auto landed = fractions();
  EXPECT_TRUE(std::is_sorted(landed.begin(), landed.end()));
  // The segments had been asked for before the pause. An equal count shows that the paused task
  // did not go on to the caption files.
  EXPECT_EQ(server.journal().size(), requests);
  EXPECT_EQ(stateOf(*lastState()), "paused");
  asset->pauseDownload();  // not downloading: a warning, nothing posted
  EXPECT_EQ(stateOf(*lastState()), "paused");

  gate.release();
  asset->resumeDownload();
  EXPECT_EQ(stateOf(*lastState()), "downloading");
  EXPECT_EQ(asset->getDownloadState(), State::downloading);
  ASSERT_TRUE(pumpMainUntil([&] { return finishedDownloaded(); }, kDownloadBound));
  EXPECT_TRUE(hasBookmark("vid-1"));
  EXPECT_EQ(asset->getDownloadState(), State::downloaded);
}

TEST_F(AssetDownloadManagerTest, SegmentsLoadWithTheSessionsBoundInFlightWholeAndInOrder) {
  const std::size_t defaultBound =
      platform::AVAssetDownloadURLSession::kDefaultMaximumRequestsInFlight;
  struct Case {
    const char* name;
    std::size_t bound;
    int expectedInFlight;
  };
  // The default comes last, which also puts the session back to its usual bound.
  const Case cases[] = {
      {"one at a time", 1, 1},
      {"two", 2, 2},
      {"three of four", 3, 3},
      {"the default, past the segment count", defaultBound,
       std::min(static_cast<int>(defaultBound), kSegments)},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SegmentGate caseGate;
    // Points the video's routes at this case's own gate, so its counters start from zero.
    serveVideo(server, caseGate);
    manager()->assetDownloadURLSession()->setMaximumRequestsInFlight(c.bound);
    // A new id per case, so that no copy from an earlier case is found.
    auto subject = servedAsset(server, "vid-b" + std::to_string(n++));
    // Progress from earlier cases is still in the recorder; this count marks where the present
    // case begins.
    auto reported = progress.count();
    caseGate.close();
    startDownload(subject);
    // One answer at a time: each lets exactly one more request come.
    for (int passed = 0; passed < kSegments; ++passed) {
      // With a bound of 2 and four segments the expected waiting counts are 2, 2, 2 and 1: near
      // the end fewer segments are left than the bound allows.
      int waiting = std::min(c.expectedInFlight, kSegments - passed);
      ASSERT_TRUE(pumpMainUntil(
          [&] { return caseGate.passed() == passed && caseGate.waiting() == waiting; }));
      caseGate.release(1);
    }
    caseGate.release();
    ASSERT_TRUE(pumpMainUntil([&] { return finishedDownloaded(); }, kDownloadBound));
    // The peak also catches an overshoot too short for the polling above to see.
    EXPECT_EQ(caseGate.mostWaiting(), c.expectedInFlight);

    // Whole, byte for byte, and reported segment after segment.
    auto local = manager()->localAsset(subject->videoId());
    ASSERT_TRUE(local);
    fs::path package(local->url().path());
    // The server's answer names the segment's own path, so a swapped, mixed or shortened file
    // would not match.
    for (int i = 0; i < kSegments; ++i)
      EXPECT_EQ(read(package / "0" / (std::to_string(i) + ".mp4")),
                "SEGMENT /v/video/seg" + std::to_string(i) + ".mp4");
    auto all = fractions();
    // Takes the first kSegments reports of this case; those after them belong to the caption
    // selections.
    std::vector<double> video(all.begin() + static_cast<std::ptrdiff_t>(reported),
                              all.begin() + static_cast<std::ptrdiff_t>(reported) + kSegments);
    // With four segments the reports are 0.25, 0.5, 0.75 and 1.
    for (int i = 0; i < kSegments; ++i) EXPECT_NEAR(video[i], (i + 1.0) / kSegments, 1e-9);
  }
}

TEST_F(AssetDownloadManagerTest, AFailedSegmentStopsTheOthersOnTheirWayAndFailsOnce) {
  // Segments 0 to 2 never end; segment 3 fails once they are all on their way.
  LoopbackAnswer endless = body("SEGMENT");
  endless.fillerThenTrickle = 0;
  for (int i = 0; i < kSegments - 1; ++i)
    server.answer("/v/video/seg" + std::to_string(i) + ".mp4", endless);
  // The handler holds the request at the gate before it answers 404, so the failure comes only
  // when the test releases it.
  server.route("/v/video/seg3.mp4", [&](const LoopbackRequest&) {
    gate.pass();
    LoopbackAnswer missing;
    missing.status = 404;
    return missing;
  });
  // Exactly one request per segment and one at the gate: all are in flight and none has been tried
  // again.
  auto onTheirWay = [&] {
    for (int i = 0; i < kSegments; ++i)
      if (server.requestCount("/v/video/seg" + std::to_string(i) + ".mp4") != 1) return false;
    return gate.waiting() == 1;
  };
  gate.close();
  startDownload(asset);
  ASSERT_TRUE(pumpMainUntil(onTheirWay));
  gate.release();

  ASSERT_TRUE(pumpMainUntil([&] { return !tracked(); }, kDownloadBound));
  // Well before the service would stop trickling (30 s) or a time-out (20 s).
  EXPECT_TRUE(pumpMainUntil(
      [&] {
        // Counts the connections the client closed itself. One for each endless segment means that
        // they were stopped and not left to run out.
        std::size_t hungUp = 0;
        for (int i = 0; i < kSegments - 1; ++i)
          hungUp += server.hangUps("/v/video/seg" + std::to_string(i) + ".mp4");
        return hungUp == kSegments - 1;
      },
      std::chrono::seconds(15)));
  testsupport::pumpMain();
  // The stopped requests end with errors of their own, which must not be reported as further
  // failures.
  EXPECT_EQ(hostFailures.count(), 1U);
  EXPECT_EQ(asset->downloadState(), State::notDownloaded);
  EXPECT_TRUE(packagesIn(home.path()).empty());
}

// Another video's finished download, which cancel and delete must leave alone.
struct OtherVideo {
  fs::path package, poster;
};

// Builds by hand what a finished download leaves: a package, a poster and a bookmark stored under
// the plain video id. localAsset() can then find it like a real one.
OtherVideo storeOtherVideo(const fs::path& home) {
  OtherVideo other{home / "Library" / "Downloads" / "other_0000.movpkg", posterPath("other")};
  fs::create_directories(other.package);
  std::ofstream(other.package / "master.m3u8") << "#EXTM3U\n";
  fs::create_directories(other.poster.parent_path());
  std::ofstream(other.poster) << "other poster";
  auto bookmark = platform::URL::fileURLWithPath(other.package.string(), true).bookmarkData();
  EXPECT_TRUE(bookmark);
  platform::UserDefaults::standard()->set("other", platform::PropertyValue(*bookmark));
  return other;
}

void expectIntact(const OtherVideo& other) {
  EXPECT_TRUE(fs::exists(other.package / "master.m3u8"));
  EXPECT_TRUE(fs::exists(other.poster));
  // Finding the local asset shows that the bookmark is still there and still leads to the package.
  EXPECT_TRUE(orvu::AssetPersistenceManager::shared()->localAsset("other"));
}

TEST_F(AssetDownloadManagerTest, CancelRemovesThePartialPackageAndNothingElse) {
  auto other = storeOtherVideo(home.path());
  gate.close();
  startDownload(asset);
  ASSERT_TRUE(pumpMainUntil([&] { return gate.waiting() == kSegments; }));
  // The other video's package and the partial one. Without this check the removal below could pass
  // because no partial package had been made yet.
  ASSERT_EQ(packagesIn(home.path()).size(), 2U);

  asset->cancelDownload();
  // Announced before cancelDownload() returns, while the task itself ends later and is waited for
  // below.
  EXPECT_EQ(stateOf(*lastState()), "not downloaded");
  EXPECT_EQ(asset->downloadState(), State::notDownloaded);
  gate.release();
  ASSERT_TRUE(pumpMainUntil([&] { return !tracked(); }, kDownloadBound));

  EXPECT_EQ(packagesIn(home.path()), std::vector<fs::path>{other.package});
  EXPECT_FALSE(hasBookmark("vid-1"));
  EXPECT_EQ(asset->getDownloadState(), State::notDownloaded);
  // A cancel is the host's own wish and so is not reported as a failure.
  EXPECT_TRUE(hostFailureCodes().empty());
  expectIntact(other);

  // The same video downloads again from the start.
  downloadToCompletion(asset);
  EXPECT_EQ(asset->getDownloadState(), State::downloaded);
  expectIntact(other);
}

TEST_F(AssetDownloadManagerTest, DeleteRemovesThePackageAndBookmarkAndNothingElse) {
  auto other = storeOtherVideo(home.path());
  downloadToCompletion(asset);
  // Waits for the poster, since the later check that it stays would otherwise depend on timing.
  ASSERT_TRUE(pumpMainUntil([&] { return fs::exists(posterPath("vid-1")); }));
  // Taken before the delete, because localAsset() finds nothing afterwards.
  auto package = fs::path(manager()->localAsset("vid-1")->url().path());

  asset->deleteDownload();
  EXPECT_FALSE(fs::exists(package));
  EXPECT_FALSE(hasBookmark("vid-1"));
  EXPECT_EQ(stateOf(*lastState()), "not downloaded");
  EXPECT_EQ(asset->getDownloadState(), State::notDownloaded);
  EXPECT_TRUE(fs::exists(posterPath("vid-1")));  // posters stay for the download list
  expectIntact(other);

  // Without a stored copy, delete does nothing.
  auto before = states.count();
  asset->deleteDownload();
  EXPECT_EQ(states.count(), before);
}

// A host may play, and so delete, the copy from the first "downloaded" on,
// while the task still fetches the captions' selections into it.
TEST_F(AssetDownloadManagerTest, DeletingACopyWhoseDownloadStillRunsEndsThatDownloadQuietly) {
  // Holds only the French captions, so the video and the first selection complete while the task
  // goes on running.
  SegmentGate french;
  french.close();
  server.route("/captions/fr.vtt", [&french](const LoopbackRequest&) {
    french.pass();
    return body("WEBVTT\n\n00:00.000 --> 00:01.000\nBonjour\n");
  });
  startDownload(asset);
  // Both conditions are needed: the copy reads as downloaded, and the task is known to be in the
  // middle of the caption fetch.
  ASSERT_TRUE(pumpMainUntil(
      [&] { return asset->downloadState() == State::downloaded && french.waiting() > 0; },
      kDownloadBound));
  ASSERT_TRUE(tracked());

  asset->deleteDownload();
  // Counts the delete's own notification too, so the loop below looks only at what the ending task
  // posts after it.
  const auto afterDelete = states.count();
  EXPECT_EQ(stateOf(*lastState()), "not downloaded");
  french.release();
  ASSERT_TRUE(pumpMainUntil([&] { return !tracked(); }, kDownloadBound));
  testsupport::pumpMain();

  // The host asked for no download any more: no failure, no copy again.
  EXPECT_TRUE(hostFailureCodes().empty());
  auto all = states.received();
  for (auto it = all.begin() + afterDelete; it != all.end(); ++it)
    EXPECT_NE(stateOf(*it), "downloaded");
  EXPECT_EQ(asset->downloadState(), State::notDownloaded);
  expectNoCopyLeft();
}

// The task has ended but its completion still waits on the main queue when
// the host deletes the copy, or cancels the download: that completion
// announces nothing more, and the copy goes.
TEST_F(AssetDownloadManagerTest, ADeleteOrACancelThatMeetsTheDownloadsQueuedEndStaysQuiet) {
  // Both calls have the same signature, so a member pointer lets one body cover the two cases.
  const struct {
    const char* name;
    void (orvu::OrvuAsset::*call)();
  } cases[] = {{"delete", &orvu::OrvuAsset::deleteDownload},
               {"cancel", &orvu::OrvuAsset::cancelDownload}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool called = false;
    auto center = orvu::sdkNotificationCenter();
    auto observer = center->addObserver(
        orvu::AssetDownloadStateChangedNotification, nullptr, nullptr,
        [&](const platform::Notification& notification) {
          auto names = userInfoValue<std::string>(notification.userInfo,
                                                  "AssetDownloadSelectionDisplayNameKey");
          // Acts once, on the French selection's notification. A notification without a name
          // compares unequal to the text and is passed over.
          if (called || names !=
                            " Fran\xC3\xA7"
                            "ais")
            return;
          // The last selection is in: the task's end is queued behind this
          // callback on the session's queue.
          auto queue = platform::OperationQueue::main();
          auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          // Blocks the main thread on purpose, so that the task's end stays queued while the host
          // call is made. The two operations are the one running this callback and the end behind
          // it; the time limit turns a missing end into a failed check instead of a hang.
          while (queue->operationCount() < 2 && std::chrono::steady_clock::now() < bound)
            std::this_thread::yield();
          EXPECT_EQ(queue->operationCount(), 2u);
          ((*asset).*c.call)();
          called = true;
        });
    startDownload(asset);
    // Kept in a variable and asserted only after the observer is gone. The observer refers to
    // locals of this pass, and an early return would leave it registered with dangling references.
    const bool ended = pumpMainUntil([&] { return called && !tracked(); }, kDownloadBound);
    testsupport::pumpMain();
    center->removeObserver(observer);
    ASSERT_TRUE(ended);

    EXPECT_TRUE(hostFailureCodes().empty());
    EXPECT_EQ(stateOf(*lastState()), "not downloaded");
    EXPECT_EQ(asset->downloadState(), State::notDownloaded);
    expectNoCopyLeft();
  }
}

TEST_F(AssetDownloadManagerTest, ADownloadThatCannotStartFailsAsAssetNotLoaded) {
  struct Case {
    std::string name;
    std::string videoId;
    std::optional<std::string> manifestUrl;
  };
  const Case cases[] = {
      {"no manifest URL", "vid-a", std::nullopt},
      {"no scheme", "vid-b", "cdn.example/v/master.m3u8"},
      {"empty", "vid-c", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder keeps earlier failures, so each case waits for one more than it found.
    auto failures = hostFailures.count();
    auto subject = servedAsset(server, c.videoId);
    subject->setManifestUrl(c.manifestUrl);
    startDownload(subject);
    ASSERT_TRUE(
        pumpMainUntil([&] { return hostFailures.count() == failures + 1; }, kDownloadBound));
    EXPECT_EQ(hostFailureCodes().back(), 3511);
    EXPECT_EQ(subject->downloadState(), State::notDownloaded);
    EXPECT_FALSE(tracked());
  }
  EXPECT_TRUE(packagesIn(home.path()).empty());
  // The media playlist was never asked for, so the refusal came before any video was fetched.
  EXPECT_EQ(server.requestCount("/v/video/360p.m3u8"), 0U);
}

TEST_F(AssetDownloadManagerTest, AnUnsafeVideoIdNeverReadsABookmark) {
  // A bookmark stored under such a key by anyone is not followed.
  storeOtherVideo(home.path());
  // A working bookmark is used on purpose: when localAsset() finds nothing, the reason can only be
  // the id.
  auto bookmark = platform::UserDefaults::standard()->data("other");
  ASSERT_TRUE(bookmark);
  // The id with a zero byte passes its length, as the string would otherwise end after the "a".
  const std::string ids[] = {"",      "/",       "a/b", "a\\b", std::string("a\0b", 3),
                             "a%2Fb", ".hidden", ".."};
  for (const auto& id : ids) {
    platform::UserDefaults::standard()->set(id, platform::PropertyValue(*bookmark));
    EXPECT_FALSE(manager()->localAsset(id)) << id;
  }
  // The same bookmark under an ordinary id is still followed, so the refusals above do not come
  // from a broken bookmark.
  EXPECT_TRUE(manager()->localAsset("other"));
}

TEST_F(AssetDownloadManagerTest, AFailureBeforeOrAfterTheLocationIsAnnouncedFailsTheDownload) {
  struct Case {
    const char* name;
    const char* path;
    LoopbackAnswer answer;
  };
  LoopbackAnswer notFound;
  notFound.status = 404;
  // Sends some bytes and then closes the connection, which fails the segment in the middle of its
  // transfer.
  LoopbackAnswer dropped = body(std::string(4096, 'x'));
  dropped.closeConnection = true;
  const Case cases[] = {
      {"master playlist missing (before the location)", "/v/master.m3u8", notFound},
      {"a caption file missing (after a selection was announced downloaded)", "/captions/fr.vtt",
       notFound},
      // Last: serving the video again does not undo a segment's own answer.
      {"connection closed mid-segment (after it)", "/v/video/seg2.mp4", dropped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts back the answers for the playlist and captions that an earlier case replaced; it has to
    // come before this case's own answer.
    serveVideo(server, gate);
    server.answer(c.path, c.answer);
    auto failures = hostFailures.count();
    // The fourth character of the path tells the cases apart: 'm', 'p' and 'v' give vid-m, vid-p
    // and vid-v.
    auto subject = servedAsset(server, std::string("vid-") + c.path[3]);
    startDownload(subject);
    ASSERT_TRUE(
        pumpMainUntil([&] { return hostFailures.count() == failures + 1; }, kDownloadBound));
    // Zero is what the helper returns for a notification without a code.
    EXPECT_NE(hostFailureCodes().back(), 0);
    ASSERT_TRUE(pumpMainUntil([&] { return !tracked(); }, kDownloadBound));
    EXPECT_EQ(subject->downloadState(), State::notDownloaded);
    // Holds for the caption case too: a selection had already been announced as downloaded there,
    // so its package and bookmark have to be taken back.
    EXPECT_EQ(subject->getDownloadState(), State::notDownloaded);
    EXPECT_TRUE(packagesIn(home.path()).empty());
    EXPECT_FALSE(hasBookmark(subject->videoId()));
  }
}

TEST_F(AssetDownloadManagerTest, ADownloadFailsOnceWhateverAStreamingAttemptLoggedBefore) {
  // The viewer watches the video online while it downloads; the stream logs
  // an error, then the network drops under the download too.
  const orvu::OrvuError streaming("The Internet connection appears to be offline.", -1009);
  struct Case {
    const char* name;
    // Runs while the segments wait at the gate, so the streaming error is logged before the
    // download itself fails.
    std::function<void(const std::shared_ptr<orvu::OrvuAsset>&)> whileRunning;
  };
  const Case cases[] = {
      {"logged ahead of a retry while downloading",
       [&](const auto& subject) {
         subject->beginPlaybackAttempt();
         subject->logSessionError(streaming);
       }},
      {"reported while the download was paused",
       [&](const auto& subject) {
         subject->beginPlaybackAttempt();
         subject->pauseDownload();
         orvu::reportError(streaming, subject);
         subject->resumeDownload();
       }},
  };
  LoopbackAnswer dropped = body(std::string(4096, 'x'));
  dropped.closeConnection = true;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serveVideo(server, gate);
    // Dropped once through the gate, with the other segments on their way.
    server.route("/v/video/seg2.mp4", [&](const LoopbackRequest&) {
      gate.pass();
      return dropped;
    });
    gate.close();
    auto subject = servedAsset(server, "vid-s" + std::to_string(n++));
    auto failures = hostFailures.count();
    startDownload(subject);
    // All segments are held, so the drop cannot happen before the streaming error has been logged.
    ASSERT_TRUE(pumpMainUntil([&] { return gate.waiting() == kSegments; }));
    ASSERT_EQ(subject->downloadState(), State::downloading);

    c.whileRunning(subject);
    gate.release();

    ASSERT_TRUE(
        pumpMainUntil([&] { return hostFailures.count() == failures + 1; }, kDownloadBound));
    ASSERT_TRUE(pumpMainUntil([&] { return !tracked(); }, kDownloadBound));
    testsupport::pumpMain();
    // Checked again after pumping, since a second report of the same failure would arrive late.
    EXPECT_EQ(hostFailures.count(), failures + 1);
    EXPECT_EQ(subject->downloadState(), State::notDownloaded);
    EXPECT_EQ(subject->getDownloadState(), State::notDownloaded);
    EXPECT_TRUE(packagesIn(home.path()).empty());
    // The streaming attempt keeps its own log; the download's failure is not in it.
    auto log = subject->sessionErrorLog();
    ASSERT_TRUE(log);
    EXPECT_EQ(log->front().code, streaming.code);
    // A single entry, the streaming error. A second one would mean that the download's failure had
    // been added to the playback attempt.
    EXPECT_EQ(log->size(), 1U);

    // The host may start the download again.
    subject->startDownload(orvu::Token{"TOKEN-2"});
    // Downloading at once after the failure shows that nothing of the failed task blocks a new
    // start for the same asset.
    EXPECT_EQ(subject->downloadState(), State::downloading);
    subject->cancelDownload();
  }
}

TEST_F(AssetDownloadManagerTest, ABookmarkThatCannotBeStoredFailsTheDownloadAndDropsThePackage) {
  // The standard defaults cannot be written: a folder stands where their file goes.
  fs::create_directories(platform::Home::preferences() /
                         (platform::UserDefaults::standardSuiteName() + ".plist"));
  // The server answers normally here, so the failure can only come from storing the bookmark.
  startDownload(asset);
  ASSERT_TRUE(pumpMainUntil([&] { return hostFailures.count() == 1; }, kDownloadBound));
  EXPECT_EQ(hostFailureCodes(), std::vector<std::int64_t>{3512});
  ASSERT_TRUE(pumpMainUntil([&] { return !tracked(); }, kDownloadBound));
  EXPECT_EQ(stateOf(*lastState()), "not downloaded");
  EXPECT_EQ(asset->downloadState(), State::notDownloaded);
  EXPECT_EQ(asset->getDownloadState(), State::notDownloaded);
  // Without a bookmark localAsset() could not find the package again, so it must not stay on disk.
  EXPECT_TRUE(packagesIn(home.path()).empty());
}

TEST_F(AssetDownloadManagerTest, HostCallsRaceTheCallbacksSafely) {
  // The host's thread pauses, resumes and reads while the callbacks run on main.
  std::atomic<bool> done{false};
  // Starts before the download does, so the calls also meet the moments when no task exists yet or
  // it has just ended.
  std::thread host([&] {
    while (!done) {
      manager()->downloadState(asset);
      manager()->pauseDownloadIfRunning(asset);
      manager()->resumeDownloadIfSuspended(asset);
      (void)manager()->activeDownloadsMap();
    }
  });
  startDownload(asset);
  // Judges the end by what is stored and tracked, which holds however the pauses and resumes fell.
  auto stored = [&] { return hasBookmark("vid-1") && !tracked(); };
  bool finished = pumpMainUntil(stored, kDownloadBound);
  // The result is kept and not asserted until the thread is joined: leaving the test with a
  // joinable std::thread would end the whole process.
  done = true;
  host.join();
  // A pause the race left behind is the host's to lift.
  manager()->resumeDownloadIfSuspended(asset);
  // Waits a second time only when the first wait failed because a last pause had stopped the task.
  finished = finished || pumpMainUntil(stored, kDownloadBound);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(hostFailures.received().empty());
}

TEST_F(AssetDownloadManagerTest, TerminationSuspendsRunningDownloadsAndNothingResumesThem) {
  // The English caption file waits at its gate: the task cannot end meanwhile.
  SegmentGate english;
  server.route("/captions/en.vtt", [&english](const LoopbackRequest&) {
    english.pass();
    return body("WEBVTT\n\n00:00.000 --> 00:01.000\nHello\n");
  });
  // Captures the log only around the call, so the expected line must come from this suspension.
  auto suspend = [&] {
    testsupport::LogCapture log;
    manager()->suspendRunningDownloads();
    auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Suspending Task for videoId == vid-1"),
              lines.end());
  };
  // Requires exactly one task as well as its state, so a task that ended or was replaced does not
  // pass.
  auto taskSuspended = [&] {
    auto tasks = manager()->activeDownloadsMap();
    return tasks.size() == 1 && tasks.begin()->first->state() == TaskState::suspended;
  };

  {
    SCOPED_TRACE("while the video's segments are on their way");
    gate.close();
    startDownload(asset);
    ASSERT_TRUE(pumpMainUntil([&] { return gate.waiting() == kSegments; }));
    suspend();
    EXPECT_EQ(asset->getDownloadState(), State::paused);
    gate.release();
    ASSERT_TRUE(pumpMainUntil([&] { return progress.count() == kSegments; }));
    testsupport::pumpMain();
    // The landed segments and the pumped queue have had their chance to resume the task by now.
    EXPECT_TRUE(taskSuspended());
    asset->cancelDownload();
    // The next block starts the same asset again, so the old task has to be gone first.
    ASSERT_TRUE(pumpMainUntil([&] { return !tracked(); }, kDownloadBound));
  }
  {
    SCOPED_TRACE("as the video selection's completion is on its way");
    english.close();
    bool suspended = false;
    auto observer = orvu::sdkNotificationCenter()->addObserver(
        orvu::AssetDownloadProgressNotification, nullptr, nullptr,
        [&](const platform::Notification& notification) {
          auto fraction = userInfoValue<double>(notification.userInfo, "AssetPercentDownloadedKey");
          // A missing fraction compares as less than 1 and is passed over too. The first report of
          // 1 is the last one of the video selection.
          if (suspended || fraction < 1.0) return;
          // The caption file is asked for only once the completion is queued.
          auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          // Holds the main thread inside this callback until the caption request arrives. The
          // selection's completion is then already queued behind it, and the suspension falls
          // between the two.
          while (english.waiting() == 0 && std::chrono::steady_clock::now() < bound)
            std::this_thread::yield();
          suspend();
          suspended = true;
        });
    startDownload(asset);
    // The completion that was already queued is still announced, yet it must not set the suspended
    // task going again.
    bool announced =
        pumpMainUntil([&] { return suspended && stateOf(*lastState()) == "downloaded"; });
    // Removed before the assertion, because the callback refers to locals of this block.
    orvu::sdkNotificationCenter()->removeObserver(observer);
    ASSERT_TRUE(announced);
    EXPECT_TRUE(taskSuspended());
    english.release();
    asset->cancelDownload();
    ASSERT_TRUE(pumpMainUntil([&] { return !tracked(); }, kDownloadBound));
  }
}

TEST(AssetDownloadProgressTest, FractionOfTheExpectedDuration) {
  using platform::CMTimeMakeWithSeconds;
  using platform::CMTimeRange;
  auto range = [](double start, double seconds) {
    return CMTimeRange(CMTimeMakeWithSeconds(start, 600), CMTimeMakeWithSeconds(seconds, 600));
  };
  struct Case {
    const char* name;
    std::vector<CMTimeRange> loaded;
    CMTimeRange expected;
    std::optional<double> duration;
    double fraction;
  };
  // The loaded durations are added up and their starts ignored: 10 + 15 = 25 of 100 gives 0.25,
  // although the asset's duration is 50. Only when the expected range is empty or invalid does the
  // asset's duration serve, as in 25 / 50 = 0.5, and without one the result is 0. Loading more
  // than expected gives more than 1.
  const Case cases[] = {
      {"two ranges", {range(0, 10), range(20, 15)}, range(0, 100), 50.0, 0.25},
      {"empty expected range: the asset's duration", {range(0, 25)}, range(0, 0), 100.0, 0.25},
      {"empty expected range, no duration", {range(0, 25)}, range(0, 0), std::nullopt, 0},
      {"invalid expected range", {range(0, 25)}, CMTimeRange::invalid(), 50.0, 0.5},
      {"no ranges", {}, range(0, 100), std::nullopt, 0},
      {"not limited to 1", {range(0, 150)}, range(0, 100), std::nullopt, 1.5},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(
        orvu::AssetPersistenceManager::downloadedFraction(c.loaded, c.expected, c.duration),
        c.fraction)
        << c.name;
  }
}

}  // namespace
