/*
 * Drives an asset's download calls and checks what each leaves behind: usage counts, log lines,
 * notifications, the asset's own state and the pending key request. One set of recorders listens
 * on the SDK's private notification centre, where the download manager posts, and another on the
 * default centre, where the host hears what is relayed. An accepted start marks the chosen
 * quality, posts "downloading" and waits for content keys; the stream download begins on the main
 * queue once the keys are reported saved. Many checks compare with a count taken just before the
 * call, so the order of setup, clearing the log and calling matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Streaming/AssetDownloadNotifications.hpp"
#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "OrvuFramework/Streaming/ContentKeyManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "tests/core/AssetTestSupport.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/TempHome.hpp"

namespace {

using orvu::Meta_TechOptions;
using orvu::OrvuAsset;
using State = orvu::OrvuAsset::DownloadState;
using Quality = orvu::OrvuAsset::VideoQuality;

// A call that was not yet counted has no entry in the table and reads as 0, so a test can compare
// before and after without a special case for the first call.
std::int64_t usageOf(const std::string& key) {
  auto table = orvu::TallyoTrackingManager::shared()->apiUsage();
  auto found = table.find(key);
  return found == table.end() ? 0 : found->second;
}

// The states the download manager posted for the host, in order.
std::vector<std::string> statesPosted(const assettest::NotificationRecorder& recorder) {
  // A post without the state key, or with a value that is not a string, becomes an empty text
  // instead of being dropped. The result therefore has one entry per notification, at the same
  // position as in received().
  std::vector<std::string> states;
  for (const auto& info : recorder.received())
    states.push_back(
        platform::userInfoValue<std::string>(info, "AssetDownloadStateKey").value_or(""));
  return states;
}

// Only the URL differs between two qualities made here. Even the one whose URL says 240 is
// 1280x720, which does no harm because the tests look only at the download mark.
std::shared_ptr<Quality> quality(const char* url) {
  return std::make_shared<Quality>("1280x720", 2'000'000, false, true, url, std::nullopt,
                                   Quality::Resolution{1280, 720});
}

class AssetDownloadTest : public testsupport::TempHomeTest {
 protected:
  // Tests that compare the log after a setup step clear it just before the call they examine, so
  // that lines from making the asset do not count.
  testsupport::LogCapture log;
  // Hears the posts inside the library, before the relay. Comparing it with a recorder on the
  // default centre tells a post that was not made from one that was not relayed.
  assettest::NotificationRecorder privateStates{orvu::sdkNotificationCenter(),
                                                orvu::AssetDownloadStateChangedNotification};
  assettest::NotificationRecorder privateFailures{orvu::sdkNotificationCenter(),
                                                  orvu::AssetDownloadFailedNotification};
  assettest::NotificationRecorder hostFailures{platform::NotificationCenter::defaultCenter(),
                                               orvu::AssetDownloadFailedNotification};
};

// Both ways to authorise a start. start() turns the value into the matching overload and key()
// into that overload's usage key, so one loop can cover the two.
enum class Form { otp, token };

// The otp form needs a playback info text beside the otp, the token form does not. A null
// videoQuality stands for a start without a chosen quality.
void start(OrvuAsset& asset, Form form, const std::shared_ptr<Quality>& videoQuality = nullptr) {
  if (form == Form::otp) {
    asset.startDownload(orvu::Otp{"otp-secret"}, "info-secret", videoQuality);
  } else {
    asset.startDownload(orvu::Token{"token-secret"}, videoQuality);
  }
}

// The usage table is keyed by the full signature, so the text must match what startDownload
// records to the letter; a different text would read as 0 in usageOf and fail the count check.
const char* key(Form form) {
  return form == Form::otp ? "OrvuAsset.startDownload(otp:playbackInfo:videoQuality:)"
                           : "OrvuAsset.startDownload(token:videoQuality:)";
}

// A refusal has one of two shapes: the wrong tech posts failure 3508 and logs nothing, while the
// wrong state logs a warning and posts no failure. The case of cbcsi in the downloading state
// would qualify for both and gets the failure alone. Six cases in two forms make twelve starts.
TEST_F(AssetDownloadTest, StartIsRefusedWithoutFpsOrOutsideTheNotDownloadedState) {
  struct Case {
    Meta_TechOptions tech;
    State state;
    bool failure3508;  // else the state warning
  };
  const Case cases[] = {
      {Meta_TechOptions::cbcsi, State::notDownloaded, true},
      {Meta_TechOptions::dash, State::notDownloaded, true},  // no tech the asset knows
      {Meta_TechOptions::cbcsi, State::downloading, true},   // the tech is tested first
      {Meta_TechOptions::fps, State::downloading, false},
      {Meta_TechOptions::fps, State::paused, false},
      {Meta_TechOptions::fps, State::downloaded, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    for (Form form : {Form::otp, Form::token}) {
      SCOPED_TRACE(testing::Message() << "case " << n << (form == Form::otp ? " otp" : " token"));
      // n rises once per form, so the ids run from vid-0 to vid-11 and agree with the case number
      // in the trace. With an id of its own, a case cannot pass the AssetVideoId check on an
      // earlier case's failure.
      std::string id = "vid-" + std::to_string(n++);
      auto asset = assettest::makeAsset(id, c.tech);
      asset->setDownloadState(c.state);
      // Clearing the log and reading the counts come after the asset is made and its state set, so
      // that nothing the setup causes is taken for an effect of the start.
      log.clear();
      auto failuresBefore = privateFailures.count();
      auto hostFailuresBefore = hostFailures.count();
      auto usageBefore = usageOf(key(form));

      start(*asset, form);

      EXPECT_EQ(usageOf(key(form)), usageBefore + 1);  // counted even when refused
      if (c.failure3508) {
        EXPECT_TRUE(log.lines().empty());
        ASSERT_EQ(privateFailures.count(), failuresBefore + 1);
        auto info = privateFailures.received().back();
        // ErrorCode, ErrorMessage and AssetVideoId are the whole content; a key added to the
        // failure would be caught here.
        EXPECT_EQ(info.size(), 3U);
        EXPECT_EQ(platform::userInfoValue<std::int64_t>(info, "ErrorCode"), 3508);
        EXPECT_EQ(
            platform::userInfoValue<std::string>(info, "ErrorMessage"),
            orvu::OrvuError(orvu::OrvuErrorDefined::downloadIsOnlySupportedWithFPSConfig).message);
        EXPECT_EQ(platform::userInfoValue<std::string>(info, "AssetVideoId"), id);
        EXPECT_EQ(hostFailures.count(), hostFailuresBefore + 1);  // relayed to the host
      } else {
        // The whole log is compared, so the warning must come once and alone, with its text
        // matching letter by letter.
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{"[orvu] this asset is not in notDownlaoded state"});
        EXPECT_EQ(privateFailures.count(), failuresBefore);
      }
      // A refused start may leave no trace on the asset or in the registry. A pending request left
      // here would let a later keys-saved notification start a stream for a download that was
      // refused.
      EXPECT_EQ(asset->offlineCredentials(), std::nullopt);
      EXPECT_EQ(asset->downloadState(), c.state);
      EXPECT_TRUE(orvu::AssetListManager::shared()->pendingContentKeyRequests().empty());
    }
  }
  // Checked once for all twelve starts: a refusal comes before any state is posted and before the
  // key session is asked for anything.
  EXPECT_EQ(privateStates.count(), 0U);
  EXPECT_TRUE(
      orvu::ContentKeyManager::shared()->downloadContentKeySession->contentKeyRequests().empty());
}

TEST_F(AssetDownloadTest, StartWithAnOtpBeginsTheDownloadAndWaitsForKeys) {
  auto low = quality("https://c/240.m3u8");
  auto high = quality("https://c/720.m3u8");
  // The key list is empty and the test posts the keys-saved notification itself, so it chooses the
  // moment at which the stream may start.
  auto asset = assettest::makeAsset("vid", Meta_TechOptions::fps, {});
  asset->setVideoQualities({low, high});
  // Progress and an error from earlier use are planted to show how a start treats them: 0.4 must
  // fall back to 0.0, while the one logged error must still be there afterwards.
  asset->setPercentDownload(0.4);
  asset->beginPlaybackAttempt();
  asset->logSessionError(orvu::OrvuError("earlier", 1));
  // Made after the setup, so the single post it is expected to hold can come only from the start.
  assettest::NotificationRecorder hostStates(platform::NotificationCenter::defaultCenter(),
                                             orvu::AssetDownloadStateChangedNotification);

  asset->startDownload(orvu::Otp{"otp-secret"}, "info-secret", high);

  EXPECT_EQ(usageOf(key(Form::otp)), 1);
  EXPECT_EQ(asset->offlineCredentials(),
            (orvu::Credentials{"otp-secret", "info-secret", std::nullopt, orvu::TokenType::otp}));
  // A playback's errors are its own: the download leaves them as they are.
  ASSERT_TRUE(asset->sessionErrorLog());
  EXPECT_EQ(asset->sessionErrorLog()->size(), 1U);
  // The start moves the mark instead of adding one: the chosen quality has it and the asset's
  // other quality does not.
  EXPECT_FALSE(low->activeForDownload());
  EXPECT_TRUE(high->activeForDownload());
  EXPECT_EQ(asset->percentDownload(), 0.0);

  ASSERT_EQ(privateStates.count(), 1U);
  auto info = privateStates.received()[0];
  // Just the three keys read below. The selection's display name, which a state post may also
  // carry, is not among them.
  EXPECT_EQ(info.size(), 3U);
  EXPECT_EQ(platform::userInfoValue<std::string>(info, "AssetId"), "vid");
  EXPECT_EQ(platform::userInfoValue<std::string>(info, "AssetVideoId"), "vid");
  EXPECT_EQ(platform::userInfoValue<std::string>(info, "AssetDownloadStateKey"), "downloading");
  // The registered asset takes the state through the relay, which tells the host.
  EXPECT_EQ(asset->downloadState(), State::downloading);
  EXPECT_EQ(hostStates.count(), 1U);

  auto keyDelegate = orvu::ContentKeyManager::shared()->contentKeyDelegate;
  // The key delegate is shared, not owned by this asset, so a flag left true would affect more
  // than this download.
  EXPECT_FALSE(keyDelegate->shouldAlwaysProvideOnlineKey);
  auto pending = orvu::AssetListManager::shared()->pendingContentKeyRequests();
  // The asset waits under its video id, the same text that the keys-saved notification carries as
  // "name"; that match releases the stream download.
  ASSERT_EQ(pending.count("vid"), 1U);
  EXPECT_EQ(pending["vid"], asset);

  // The key delegate reports all keys saved: the stream download starts once, later, on main.
  orvu::sdkNotificationCenter()->post(orvu::ContentKeyDelegateDidSaveAllPersistableContentKey,
                                      nullptr, {{"name", std::string("vid")}});
  // The stream download, once started, has its own loader.
  EXPECT_FALSE(asset->assetResourceLoaderDelegateForDownload());
  // The loader is missing before the queue runs and present after it, which shows that the
  // notification only queued the start.
  testsupport::pumpMain();
  EXPECT_TRUE(asset->assetResourceLoaderDelegateForDownload());
}

// With no quality given, the marks on the asset's own qualities are cleared and none is set. With
// one given, the asset's own are still cleared and the given one is marked, whether or not it is
// in the asset's list.
TEST_F(AssetDownloadTest, StartWithATokenAndNoQualityClearsEveryDownloadMark) {
  auto own = quality("https://c/720.m3u8");
  auto asset = assettest::makeAsset("vid", Meta_TechOptions::fps, {});
  asset->setVideoQualities({own});
  asset->startDownload(orvu::Token{"token-secret"});
  EXPECT_FALSE(own->activeForDownload());
  EXPECT_EQ(asset->offlineCredentials(), (orvu::Credentials{"token-secret", std::nullopt,
                                                            std::nullopt, orvu::TokenType::token}));

  // A quality that is not the asset's own is marked all the same.
  auto stranger = quality("https://elsewhere/1080.m3u8");
  // Each mark is first set to the opposite of what is expected, here false and for own true, so
  // that both results can come only from the start.
  stranger->setActiveForDownload(false);
  // A second asset is needed because the first is already downloading and would refuse another
  // start.
  auto other = assettest::makeAsset("other", Meta_TechOptions::fps, {});
  other->setVideoQualities({own});
  own->setActiveForDownload(true);
  other->startDownload(orvu::Token{"t"}, stranger);
  EXPECT_TRUE(stranger->activeForDownload());
  EXPECT_FALSE(own->activeForDownload());
}

TEST_F(AssetDownloadTest, TracesNameTheOperationButNeverTheCredentials) {
  // The function traces appear at the info level. Without this line the log would hold only
  // warnings, as it does in the refused start above.
  orvu::Lumeno::setLogLevel(orvu::Lumeno::LogLevel::info);
  auto asset = assettest::makeAsset("vid", Meta_TechOptions::fps, {});
  asset->startDownload(orvu::Token{"token-secret"});
  asset->cancelDownload();
  asset->setDownloadState(State::notDownloaded);  // as the download manager's cancel leaves it
  // This start is accepted only in the notDownloaded state; otherwise the log would end with a
  // warning in place of the key request.
  asset->startDownload(orvu::Otp{"otp-secret"}, "info-secret");
  auto lines = log.lines();
  const std::string cancel =
      "[orvu] Function: removeAssetFromPendingKeyRequest(asset:), file: AssetListManager, "
      "Cancelling download ----- Log ";
  const std::string manager = "[orvu] Function: ";
  // The key delegate's trace names the video, not the credentials.
  const std::string keys =
      "[orvu] Function: requestPersistableContentKeys(forAsset:), file: ContentKeyDelegate, "
      "asset: vid";
  // The whole log is compared in order. The cancel's lines show its path: the registry drops the
  // pending request in two traced steps, and then the download manager is told to cancel.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       manager + "downloadState(for:), file: AssetPersistenceManager",
                       "[orvu] Function: startDownload(token:videoQuality:), file: OrvuAsset", keys,
                       cancel + "1 ----", cancel + "2 ----",
                       manager + "cancelDownload(for:), file: AssetPersistenceManager",
                       "[orvu] Function: startDownload(otp:playbackInfo:videoQuality:), file: "
                       "OrvuAsset",
                       keys}));
  for (const auto& line : lines) {
    // One word covers all the credentials, because the token, the otp and the playback info used
    // here each contain it.
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
}

// Puts one asset through all four states and calls pause and resume once in each. A call that does
// not fit the state ends in the asset with a warning, and one that fits goes on to the download
// manager. In the paused state, for example, pause warns and resume passes.
TEST_F(AssetDownloadTest, PauseAndResumeActOnlyInTheirState) {
  struct Case {
    State state;
    const char* pauseWarning;  // null: the download manager pauses
    const char* resumeWarning;
  };
  const char* notDownloading = "[orvu] this asset is not in downloading state";
  const char* notPaused = "[orvu] this asset is not in paused state";
  const Case cases[] = {
      {State::notDownloaded, notDownloading, notPaused},
      // No task yet: the pause holds for it, so the resume lifts that pause.
      {State::downloading, nullptr, nullptr},
      {State::paused, notDownloading, nullptr},
      {State::downloaded, notDownloading, notPaused},
  };
  // The download manager's trace says the call reached it.
  auto lines = [&] {
    // The asset's own traces are dropped, which leaves one line per call: the warning of a refused
    // call or the download manager's trace of one that was passed on.
    std::vector<std::string> kept;
    for (const auto& line : log.lines())
      if (line.find("file: OrvuAsset") == std::string::npos) kept.push_back(line);
    return kept;
  };
  const std::string pauses =
      "[orvu] Function: pauseDownloadIfRunning(_:), file: AssetPersistenceManager";
  const std::string resumes =
      "[orvu] Function: resumeDownloadIfSuspended(_:), file: AssetPersistenceManager";
  orvu::Lumeno::setLogLevel(orvu::Lumeno::LogLevel::info);
  auto asset = assettest::makeAsset("vid", Meta_TechOptions::fps, {});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(State(c.state).rawValue()));
    asset->setDownloadState(c.state);

    log.clear();
    asset->pauseDownload();
    EXPECT_EQ(lines(), std::vector<std::string>{c.pauseWarning ? c.pauseWarning : pauses});

    log.clear();
    asset->resumeDownload();
    EXPECT_EQ(lines(), std::vector<std::string>{c.resumeWarning ? c.resumeWarning : resumes});
    EXPECT_EQ(asset->downloadState(), c.state);  // the manager's posts change it, not the call
  }
  // One call in each of the four states gives 4, so the refused calls are counted too.
  EXPECT_EQ(usageOf("OrvuAsset.pauseDownload()"), 4);
  EXPECT_EQ(usageOf("OrvuAsset.resumeDownload()"), 4);
}

TEST_F(AssetDownloadTest, CancelForgetsThePendingKeyRequestInAnyState) {
  auto asset = assettest::makeAsset("vid", Meta_TechOptions::fps, {});
  asset->startDownload(orvu::Token{"t"});
  ASSERT_EQ(orvu::AssetListManager::shared()->pendingContentKeyRequests().size(), 1U);

  asset->cancelDownload();
  asset->cancelDownload();  // no state test: a second cancel goes through as well
  EXPECT_TRUE(orvu::AssetListManager::shared()->pendingContentKeyRequests().empty());
  // Each cancel goes to the download manager, which posts the state.
  EXPECT_EQ(statesPosted(privateStates).back(), "not downloaded");
  // The start posted "downloading" to the same recorder, so the count looks for the text; the
  // total would be one higher than the number of cancels.
  EXPECT_EQ(std::ranges::count(statesPosted(privateStates), "not downloaded"), 2);
  EXPECT_EQ(usageOf("OrvuAsset.cancelDownload()"), 2);

  // The keys arriving after the cancel start nothing.
  orvu::sdkNotificationCenter()->post(orvu::ContentKeyDelegateDidSaveAllPersistableContentKey,
                                      nullptr, {{"name", std::string("vid")}});
  // Gives a wrongly queued start its chance to run. Without the pump, the check below would pass
  // even if the handler had queued one.
  testsupport::pumpMain();
  EXPECT_FALSE(asset->assetResourceLoaderDelegateForDownload());
}

TEST_F(AssetDownloadTest, DeleteAndStateGoToTheDownloadManagerAndCount) {
  auto asset = assettest::makeAsset("vid", Meta_TechOptions::fps, {});
  asset->setDownloadState(State::downloaded);
  orvu::Lumeno::setLogLevel(orvu::Lumeno::LogLevel::info);
  const std::string manager = "[orvu] Function: ";
  auto tracesOf = [&](const std::string& signature) {
    auto lines = log.lines();
    // Compares whole lines, so a trace of another function or from another file does not count.
    return std::ranges::count(lines, manager + signature + ", file: AssetPersistenceManager");
  };

  log.clear();
  asset->deleteDownload();
  EXPECT_EQ(tracesOf("deleteAsset(_:)"), 1);
  // The answer is the download manager's and is not stored.
  log.clear();
  // The two answers differ here: the download manager has no download for this video and says
  // notDownloaded, while the asset still holds the downloaded set above. Neither the delete nor
  // the query wrote to the asset.
  EXPECT_EQ(asset->getDownloadState(), State::notDownloaded);
  EXPECT_EQ(asset->downloadState(), State::downloaded);
  EXPECT_EQ(tracesOf("downloadState(for:)"), 1);
  EXPECT_EQ(usageOf("OrvuAsset.deleteDownload()"), 1);
  EXPECT_EQ(usageOf("OrvuAsset.getDownloadState()"), 1);
}

// The playback attempt has one error in its log when the start is turned away for its state, and
// the same single error must remain.
TEST_F(AssetDownloadTest, ARefusedStartLeavesTheRunningAttemptsErrorLogAlone) {
  auto asset = assettest::makeAsset("vid", Meta_TechOptions::fps, {});
  asset->setDownloadState(State::downloaded);
  asset->beginPlaybackAttempt();
  asset->logSessionError(orvu::OrvuError("first", 1));

  asset->startDownload(orvu::Token{"t"});  // refused: already downloaded

  auto errors = asset->sessionErrorLog();
  ASSERT_TRUE(errors);
  EXPECT_EQ(errors->size(), 1U);
}

TEST_F(AssetDownloadTest, AKeyUriWithoutAUsableHostEndsTheDownloadSoANewStartWorks) {
  assettest::NotificationRecorder hostStates(platform::NotificationCenter::defaultCenter(),
                                             orvu::AssetDownloadStateChangedNotification);
  // The first URI has nothing after the scheme; the second has a host that begins with a dot, so
  // its first label is empty.
  const char* const keyUris[] = {"skd://", "skd://.k1"};
  int n = 0;
  for (const char* keyUri : keyUris) {
    SCOPED_TRACE(keyUri);
    const std::string id = "vid-" + std::to_string(n++);
    auto asset = assettest::makeAsset(id, Meta_TechOptions::fps, {keyUri});
    auto failuresBefore = hostFailures.count();
    auto statesBefore = hostStates.count();

    // The failure is checked right after this call with no pumping of the main queue, so it has to
    // reach the host before startDownload returns.
    asset->startDownload(orvu::Token{"t"});

    // One failure, as for any other: the download is over.
    ASSERT_EQ(hostFailures.count(), failuresBefore + 1);
    EXPECT_EQ(platform::userInfoValue<std::int64_t>(hostFailures.received().back(), "ErrorCode"),
              3521);
    EXPECT_EQ(asset->downloadState(), State::notDownloaded);
    EXPECT_EQ(asset->getDownloadState(), State::notDownloaded);
    // An id left pending would let a late keys-saved notification start the stream of a download
    // that is already over.
    EXPECT_EQ(orvu::AssetListManager::shared()->pendingContentKeyRequests().count(id), 0U);

    // The host may start it again: it begins, and fails the same way.
    asset->startDownload(orvu::Token{"t"});
    EXPECT_EQ(hostFailures.count(), failuresBefore + 2);
    // Two starts give two posts, both of them the "downloading" of a start. The way back to
    // notDownloaded is not posted as a state; the host learns of it through the failure.
    EXPECT_EQ(statesPosted(hostStates).size(), statesBefore + 2);
    EXPECT_EQ(statesPosted(hostStates).back(), "downloading");
  }
}

}  // namespace
