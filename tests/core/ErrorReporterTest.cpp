/*
 * Checks who hears of a reported error and how often. A playback error is queued: once the main
 * queue is pumped, the first one of the attempt reaches the delegate, the label on the player
 * controls and the analytics events. A download error acts at once on the caller's thread,
 * cancelling the download and posting a notification. The fixture begins a playback attempt and
 * wires the delegate, the shared screen and its controls; a test then presents the screen if it
 * needs text, reports errors, pumps the main queue and compares the outcomes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OrvuFramework/Core/ErrorReporter.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Streaming/AssetDownloadNotifications.hpp"
#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "tests/core/AssetTestSupport.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/TrackedErrors.hpp"

namespace {

using orvu::OrvuError;
using State = orvu::OrvuAsset::DownloadState;

// Keeps the codes of load errors in order of arrival. The two player callbacks do nothing, so an
// entry in the list comes from an error report alone.
class RecordingDelegate : public orvu::AssetPlaybackDelegate {
 public:
  void streamPlaybackManagerWithPlayerReadyToPlay(
      const std::shared_ptr<platform::AVPlayer>&) override {}
  void streamPlaybackManagerWithPlayerCurrentItemDidChange(
      const std::shared_ptr<platform::AVPlayer>&) override {}
  void streamLoadErrorWithError(const OrvuError& error) override {
    std::lock_guard lock(mutex);
    codes.push_back(error.code);
  }
  std::mutex mutex;
  std::vector<std::int64_t> codes;
};

class ErrorReporterTest : public testsupport::TempHomeTest {
 protected:
  // The attempt has to begin before a test reports anything, because a report belongs to a running
  // attempt. The controls are built by hand after the view has loaded, which gives the tests a
  // label to read.
  void SetUp() override {
    asset->beginPlaybackAttempt();
    orvu::Lumeno::setPlaybackDelegate(delegate);
    screen->loadViewIfNeeded();
    screen->playerControl =
        orvu::XIBView::make<orvu::PlayerControlsView>(platform::CGRect{{0, 0}, {400, 225}});
    testsupport::openAnalyticsEvents();
  }
  // Being a child of another controller is what makes the screen count as presented here. Tests
  // that skip this call expect the label to stay without text.
  void present() { host->addChild(screen); }

  static std::vector<std::pair<long, bool>> trackedErrors() { return testsupport::trackedErrors(); }
  // Gives nullopt while no text has been set. It dereferences the controls and their label
  // unchecked, so a test that resets playerControl must not call it.
  std::optional<std::string> controlsText() const {
    return screen->playerControl->errorMessagelbl.lock()->text();
  }

  // This is the owning pointer. A test that resets it makes the delegate disappear for the SDK
  // too.
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<orvu::PlayerViewController> screen = orvu::sharedPlayerViewController();
  std::shared_ptr<platform::UIViewController> host = std::make_shared<platform::UIViewController>();
  std::shared_ptr<orvu::OrvuAsset> asset = assettest::makeAsset("vid");
  // The two errors differ in both message and code, so each expectation shows which of them got
  // through.
  const OrvuError first{"Licence refused", 3503};
  const OrvuError second{"Network lost", -1005};
};

// Both errors enter the session log, but only 3503, the first, is passed on. The log therefore has
// two entries where the delegate, the label and the analytics each show one.
TEST_F(ErrorReporterTest, TwoErrorsOfOneAttemptGiveOneReportCarryingTheFirst) {
  present();
  orvu::reportError(first, asset);
  orvu::reportError(second, asset);
  // Nothing before the main queue runs.
  EXPECT_TRUE(delegate->codes.empty());
  EXPECT_EQ(controlsText(), std::nullopt);
  testsupport::pumpMain();

  EXPECT_EQ(delegate->codes, std::vector<std::int64_t>{3503});
  EXPECT_EQ(controlsText(), "Error 3503: Licence refused");
  EXPECT_EQ(trackedErrors(), (std::vector<std::pair<long, bool>>{{3503, false}}));
  auto log = asset->sessionErrorLog();
  ASSERT_TRUE(log);
  ASSERT_EQ(log->size(), 2U);
  EXPECT_EQ((*log)[0].code, 3503);
  EXPECT_EQ((*log)[1].code, -1005);

  // A new attempt reports its own first error.
  asset->beginPlaybackAttempt();
  // This error was swallowed above because it came second. In the new attempt it comes first, so
  // the code list grows to 3503, -1005 and the label is overwritten.
  orvu::reportError(second, asset);
  testsupport::pumpMain();
  EXPECT_EQ(delegate->codes, (std::vector<std::int64_t>{3503, -1005}));
  EXPECT_EQ(controlsText(), "Error -1005: Network lost");
}

// Eight threads report at nearly the same moment, and exactly one of them may win. The race is
// repeated for 20 rounds, as a single round could pass by luck.
TEST_F(ErrorReporterTest, ErrorsRacingFromSeveralThreadsGiveExactlyOneReport) {
  present();
  constexpr int kThreads = 8;
  for (int round = 0; round < 20; ++round) {
    asset->beginPlaybackAttempt();
    // Holds the threads back until all have been started. Without it the early ones could finish
    // before the last exists, and there would be little overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The index is copied because the loop goes on changing it. The rest is captured by
      // reference, which works since the threads are joined before the round ends. The codes run
      // from 1000 to 1007, so the winner can be told from the others.
      threads.emplace_back([&, t] {
        while (!go) std::this_thread::yield();
        orvu::reportError(OrvuError("from thread", 1000 + t), asset);
      });
    }
    go = true;
    // All reports must have been made before the pump, or a late one could miss this round's
    // checks.
    for (auto& thread : threads) thread.join();
    testsupport::pumpMain();
    // The codes are not cleared between rounds, so the total rises by one each time: 1 after the
    // first round, 20 after the last.
    ASSERT_EQ(delegate->codes.size(), static_cast<std::size_t>(round + 1));
    ASSERT_EQ(trackedErrors().size(), static_cast<std::size_t>(round + 1));
    auto log = asset->sessionErrorLog();
    ASSERT_TRUE(log);
    // Eight entries and not sixteen in the second round also shows that a new attempt starts with
    // a fresh log.
    EXPECT_EQ(log->size(), static_cast<std::size_t>(kThreads));
    // The report carries the error that started the log.
    EXPECT_EQ(delegate->codes.back(), log->front().code);
  }
}

TEST_F(ErrorReporterTest, ADownloadsFailureCancelsItAndPostsOneFailureOnly) {
  present();
  assettest::NotificationRecorder failures(orvu::sdkNotificationCenter(),
                                           orvu::AssetDownloadFailedNotification);
  // The download manager's cancel posts the state it leaves.
  assettest::NotificationRecorder states(orvu::sdkNotificationCenter(),
                                         orvu::AssetDownloadStateChangedNotification);
  // Counts only posts whose state text is "not downloaded", so a post about another state is not
  // taken for a cancel.
  auto cancels = [&] {
    auto received = states.received();
    return std::ranges::count_if(received, [](const auto& info) {
      return platform::userInfoValue<std::string>(info, "AssetDownloadStateKey") ==
             "not downloaded";
    });
  };
  // A playback of the same asset may have logged an error first; a download
  // that failed after a selection was announced, or while paused, fails too.
  struct Case {
    const char* name;
    std::optional<OrvuError> playback;
    State state;
  };
  const Case cases[] = {
      {"the asset's first error", std::nullopt, State::downloading},
      {"after a playback's error", OrvuError("Stream lost", -1009), State::downloading},
      {"while paused", std::nullopt, State::paused},
      {"after a selection was announced", std::nullopt, State::downloaded},
  };
  // Each case gets its own video, vid-0 to vid-3, so that no attempt or state carries over from
  // the case before.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto subject = assettest::makeAsset("vid-" + std::to_string(n++));
    subject->beginPlaybackAttempt();
    subject->beginDownloadAttempt();
    // The error goes straight into the log without a report, which is why the delegate can still
    // be expected to have heard nothing at the end.
    if (c.playback) subject->logSessionError(*c.playback);
    subject->setDownloadState(c.state);
    // The recorders live through all cases, and setting the state above may itself post. Baselines
    // taken here leave only what the reports cause.
    auto failuresBefore = failures.count();
    auto cancelsBefore = cancels();

    // The first report cancels and posts; the second belongs to the same attempt and must add
    // neither a cancel nor a notification.
    orvu::reportError(first, subject, orvu::Attempt::download);
    orvu::reportError(second, subject, orvu::Attempt::download);

    // An assertion that stops the test, because the next step takes the last element and needs one
    // to exist.
    ASSERT_EQ(failures.count(), failuresBefore + 1);  // posted at once, on the caller's thread
    auto info = failures.received().back();
    EXPECT_EQ(info.size(), 3U);
    EXPECT_EQ(platform::userInfoValue<std::string>(info, "ErrorMessage"), "Licence refused");
    EXPECT_EQ(platform::userInfoValue<std::int64_t>(info, "ErrorCode"), 3503);
    EXPECT_EQ(platform::userInfoValue<std::string>(info, "AssetVideoId"), subject->videoId());
    EXPECT_EQ(cancels(), cancelsBefore + 1);
    EXPECT_EQ(subject->downloadState(), State::notDownloaded);
    // The playback's log is the playback's alone.
    auto log = subject->sessionErrorLog();
    // Only the case with a playback error has a log, and it holds that one entry, -1009. Neither
    // download error, 3503 or -1005, may appear in it.
    EXPECT_EQ(log.has_value(), c.playback.has_value());
    if (log) {
      EXPECT_EQ(log->size(), 1U);
      EXPECT_EQ(log->front().code, c.playback->code);
    }
  }
  // Four cases give a usage count of four, so the failure goes through the counted
  // cancelDownload() once per attempt, and the second report does not call it again.
  EXPECT_EQ(orvu::TallyoTrackingManager::shared()->apiUsage().at("OrvuAsset.cancelDownload()"),
            static_cast<std::int64_t>(std::size(cases)));

  // Pumping gives any wrongly queued playback report the chance to arrive before its absence is
  // checked.
  testsupport::pumpMain();
  EXPECT_TRUE(delegate->codes.empty());
  EXPECT_EQ(controlsText(), std::nullopt);
  EXPECT_TRUE(trackedErrors().empty());
}

// The two attempts of one asset keep separate first failures. If they shared one, whichever failed
// first would silence the other.
TEST_F(ErrorReporterTest, APlaybackAndADownloadOfOneAssetEachReportTheirOwnFirstFailure) {
  present();
  assettest::NotificationRecorder failures(orvu::sdkNotificationCenter(),
                                           orvu::AssetDownloadFailedNotification);
  const OrvuError playback("Licence refused", 3503);
  const OrvuError download("Segment missing", -1100);
  // Either attempt may fail first; the other's first failure still reaches
  // its own party, once.
  for (bool playbackFirst : {true, false}) {
    SCOPED_TRACE(playbackFirst ? "the playback fails first" : "the download fails first");
    auto subject = assettest::makeAsset(playbackFirst ? "vid-p" : "vid-d");
    subject->beginPlaybackAttempt();
    subject->beginDownloadAttempt();
    subject->setDownloadState(State::downloading);
    // The code list can be emptied for the second pass, while notifications and analytics events
    // go on adding up and are compared with their earlier counts.
    delegate->codes.clear();
    auto failuresBefore = failures.count();
    auto trackedBefore = trackedErrors().size();

    // Each of the two helpers reports its own error and then -1005. That code must show up
    // nowhere, since it comes second in both attempts.
    auto failPlayback = [&] {
      orvu::reportError(playback, subject);
      orvu::reportError(second, subject);
    };
    auto failDownload = [&] {
      orvu::reportError(download, subject, orvu::Attempt::download);
      orvu::reportError(second, subject, orvu::Attempt::download);
    };
    // With the playback first, the queue is pumped in between to look at the download before it
    // fails. In the other order both fail before the pump, so the playback report is still waiting
    // when the download has already been cancelled.
    if (playbackFirst) {
      failPlayback();
      testsupport::pumpMain();
      // The download goes on, untouched.
      EXPECT_EQ(subject->downloadState(), State::downloading);
      EXPECT_EQ(failures.count(), failuresBefore);
      failDownload();
    } else {
      failDownload();
      failPlayback();
    }
    testsupport::pumpMain();

    EXPECT_EQ(delegate->codes, std::vector<std::int64_t>{3503});
    EXPECT_EQ(controlsText(), "Error 3503: Licence refused");
    // One more event and not two: the download's failure is not tracked as a playback error.
    EXPECT_EQ(trackedErrors().size(), trackedBefore + 1);
    ASSERT_EQ(failures.count(), failuresBefore + 1);
    EXPECT_EQ(platform::userInfoValue<std::int64_t>(failures.received().back(), "ErrorCode"),
              -1100);
    EXPECT_EQ(subject->downloadState(), State::notDownloaded);
  }
}

// A failure of an attempt that has ended reaches no party and changes
// nothing; the attempt that runs then reports its own first failure.
TEST_F(ErrorReporterTest, AFailureOfAnEndedAttemptIsDroppedAndTheRunningOneReportsItsOwn) {
  present();
  assettest::NotificationRecorder failures(orvu::sdkNotificationCenter(),
                                           orvu::AssetDownloadFailedNotification);
  assettest::NotificationRecorder states(orvu::sdkNotificationCenter(),
                                         orvu::AssetDownloadStateChangedNotification);
  struct Case {
    const char* name;
    orvu::Attempt kind;
    // Ends the attempt it is given the tag of, on `subject` and `other`
    // (another asset object of the same video).
    std::function<void(orvu::OrvuAsset& subject, orvu::OrvuAsset& other)> end;
  };
  // Case two shows that a playback attempt ends when any other asset begins one, here the
  // fixture's. Case four shows that download attempts go by video and not by object, as `other`
  // shares only the id with `subject`.
  const Case cases[] = {
      {"a playback played again", orvu::Attempt::playback,
       [](auto& subject, auto&) { subject.beginPlaybackAttempt(); }},
      {"a playback replaced by a play of another video", orvu::Attempt::playback,
       [&](auto&, auto&) { asset->beginPlaybackAttempt(); }},
      {"a download cancelled", orvu::Attempt::download,
       [](auto& subject, auto&) { subject.cancelDownload(); }},
      {"a download started again by another asset object", orvu::Attempt::download,
       [](auto&, auto& other) { other.beginDownloadAttempt(); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string videoId = "vid-e" + std::to_string(n++);
    auto subject = assettest::makeAsset(videoId);
    auto other = assettest::makeAsset(videoId);
    subject->setDownloadState(State::downloading);
    // Beginning an attempt returns a tag for that very attempt. Reporting with the tag, instead of
    // the kind alone, lets a late failure be told apart from one of the attempt that has replaced
    // it.
    const auto ended = c.kind == orvu::Attempt::download ? subject->beginDownloadAttempt()
                                                         : subject->beginPlaybackAttempt();
    c.end(*subject, *other);
    delegate->codes.clear();
    // The baselines come after the attempt has ended, because cancelDownload() changes the state
    // itself and its posts must not be blamed on the report.
    auto failuresBefore = failures.count();
    auto statesBefore = states.count();
    auto trackedBefore = trackedErrors().size();

    orvu::reportError(first, subject, ended);
    testsupport::pumpMain();
    EXPECT_TRUE(delegate->codes.empty());
    EXPECT_EQ(failures.count(), failuresBefore);
    EXPECT_EQ(states.count(), statesBefore);  // nothing cancelled
    EXPECT_EQ(trackedErrors().size(), trackedBefore);
    EXPECT_EQ(controlsText(), std::nullopt);
    // Accepts both no log and an empty one, as the ways of ending the attempt differ in what they
    // leave behind.
    EXPECT_FALSE(subject->sessionErrorLog() && !subject->sessionErrorLog()->empty());
  }

  // The dropped failures must not use up the next attempt's first report. The last case cleared
  // the codes and added none, so exactly -1005 is expected.
  SCOPED_TRACE("the running playback's own failure");
  auto running = assettest::makeAsset("vid-r");
  running->beginPlaybackAttempt();
  orvu::reportError(second, running);
  testsupport::pumpMain();
  EXPECT_EQ(delegate->codes, std::vector<std::int64_t>{-1005});
}

// The only test of a valid report that leaves out present(). The delegate and the analytics do not
// depend on the screen and still hear of the error.
TEST_F(ErrorReporterTest, AScreenThatIsNotPresentedGetsNoText) {
  orvu::reportError(first, asset);
  testsupport::pumpMain();
  EXPECT_EQ(delegate->codes, std::vector<std::int64_t>{3503});
  EXPECT_EQ(controlsText(), std::nullopt);
  EXPECT_EQ(trackedErrors().size(), 1U);
}

// The three parties are served independently, so a delegate that is gone must not stop the other
// two.
TEST_F(ErrorReporterTest, WithoutADelegateTheControlsAndAnalyticsStillHearOfIt) {
  present();
  delegate.reset();  // held weakly: gone
  orvu::reportError(first, asset);
  testsupport::pumpMain();
  EXPECT_EQ(controlsText(), "Error 3503: Licence refused");
  EXPECT_EQ(trackedErrors().size(), 1U);
}

// Reporting must check for the controls before writing to the label. The text is not read here,
// since controlsText() would dereference the pointer just reset.
TEST_F(ErrorReporterTest, APresentedScreenWithoutControlsIsLeftAlone) {
  present();
  screen->playerControl.reset();
  orvu::reportError(first, asset);
  testsupport::pumpMain();
  EXPECT_EQ(delegate->codes.size(), 1U);
  EXPECT_EQ(trackedErrors().size(), 1U);
}

// Whether the attempt still runs is decided when the queued work executes, not only when the error
// is reported. Otherwise the new attempt would show an error of the old one.
TEST_F(ErrorReporterTest, AnAttemptResetBeforeTheMainQueueRunsReportsNothing) {
  present();
  orvu::reportError(first, asset);
  asset->beginPlaybackAttempt();  // a new attempt starts before the report is shown
  testsupport::pumpMain();
  EXPECT_TRUE(delegate->codes.empty());
  EXPECT_EQ(controlsText(), std::nullopt);
  EXPECT_TRUE(trackedErrors().empty());
}

// A null asset is accepted and the error dropped, even with a delegate, a presented screen and
// controls all in place.
TEST_F(ErrorReporterTest, NoAssetChangesNothing) {
  present();
  orvu::reportError(first, nullptr);
  testsupport::pumpMain();
  EXPECT_TRUE(delegate->codes.empty());
  EXPECT_EQ(controlsText(), std::nullopt);
  EXPECT_TRUE(trackedErrors().empty());
}

}  // namespace
