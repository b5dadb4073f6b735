/*
 * Drives an OrvuViewManager through its public calls and checks what it reports, publishes and
 * counts as usage. For playback, a test sets an asset, calls initiatePlayback, then either reads
 * the usage counts to see which playback path was taken, or takes the delegate left on the shared
 * AssetPlaybackManager and calls it by hand in place of a real stream. For downloads,
 * notifications posted on the default center stand in for the downloader; the main queue must be
 * pumped before a Watcher snapshot shows their effect. The playback manager, tracking manager and
 * notification center are shared objects, so delegates are set and counts are read with that in
 * mind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuViewManager.hpp"
#include "OrvuFramework/Core/PlayerOptions.hpp"
#include "OrvuFramework/Streaming/AssetDownloadNotifications.hpp"
#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Telemetry/CrashDetector.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVKit/AVPlayerViewController.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "tests/core/AssetTestSupport.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/TempHome.hpp"

namespace {

using orvu::Meta_TechOptions;
using orvu::OrvuAsset;
using orvu::OrvuViewManager;
using State = orvu::OrvuAsset::DownloadState;
using Quality = orvu::OrvuAsset::VideoQuality;

// The two literals join into one string with a line break inside. The log capture is expected to
// hold it as a single entry, so the break must not be turned into a second message.
constexpr const char* kNotice =
    "[orvu] Lumeno video playback (FairPlay Streaming) is not supported on simulators.\n"
    "Please run the application on physical iOS device.";

// Gives 0 for a key that was never counted, so a test can assert that a call did not happen
// without first checking that the key exists. The lookup runs on a local copy, which keeps the
// iterator valid until the return.
std::int64_t usageOf(const std::string& key) {
  auto table = orvu::TallyoTrackingManager::shared()->apiUsage();
  auto found = table.find(key);
  return found == table.end() ? 0 : found->second;
}

// Adds a single 720p quality, because initiateDownload refuses an asset without qualities with
// code 3520 and would never reach the asset's own start.
std::shared_ptr<OrvuAsset> assetWithQuality(const std::string& videoId, Meta_TechOptions tech) {
  auto asset = assettest::makeAsset(videoId, tech);
  asset->setVideoQualities({std::make_shared<Quality>(
      "1280x720", 2'000'000, false, false, "https://cdn.example/v/720p.m3u8", std::nullopt,
      Quality::Resolution{1280, 720})});
  return asset;
}

// A delegate of the host's, to see whether the manager replaces it.
struct HostDelegate : orvu::AssetPlaybackDelegate {
  void streamPlaybackManagerWithPlayerReadyToPlay(
      const std::shared_ptr<platform::AVPlayer>&) override {}
  void streamPlaybackManagerWithPlayerCurrentItemDidChange(
      const std::shared_ptr<platform::AVPlayer>&) override {}
  void streamLoadErrorWithError(const orvu::OrvuError&) override {}
};

// What the manager publishes: the announcements, and the values each time
// the main queue has run.
struct Watcher {
  // The sink captures this, so a Watcher has to stay where it was built: a copy would leave the
  // closure counting into the original. The manager is held by reference and must outlive the
  // Watcher.
  explicit Watcher(OrvuViewManager& manager) : manager(manager) {
    token = manager.objectWillChange().sink([this] { ++announcements; });
  }
  // Only the error's code is kept, so that a whole snapshot can be compared with the defaulted
  // equality. An empty errorCode means that no error is published.
  struct Snapshot {
    std::optional<State> state;
    std::optional<double> percent;
    std::optional<std::int64_t> errorCode;
    int announcements;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };
  // Reading also resets the counter, so each snapshot holds the announcements made since the
  // previous one. After three announcements the first call returns 3 and an immediate second call
  // returns 0.
  Snapshot now() {
    auto error = manager.downloadError.value();
    return {manager.downloadState.value(), manager.percentDownload.value(),
            error ? std::optional<std::int64_t>(error->code) : std::nullopt,
            std::exchange(announcements, 0)};
  }
  OrvuViewManager& manager;
  int announcements = 0;
  platform::AnyCancellable token;
};

// GoogleTest uses this operator to print both snapshots when an EXPECT_EQ fails; empty values show
// as "none".
std::ostream& operator<<(std::ostream& out, const Watcher::Snapshot& s) {
  out << "{state " << (s.state ? std::string(s.state->rawValue()) : "none") << ", percent "
      << (s.percent ? std::to_string(*s.percent) : "none") << ", error "
      << (s.errorCode ? std::to_string(*s.errorCode) : "none") << ", announcements "
      << s.announcements << "}";
  return out;
}

void postOnDefaultCenter(const char* name, platform::UserInfo info) {
  platform::NotificationCenter::defaultCenter()->post(name, nullptr, std::move(info));
}
// The state travels as raw text, not as a State, so a test can also send text that matches no
// state and check that it is ignored.
void postState(const std::string& videoId, std::string raw) {
  postOnDefaultCenter(
      orvu::AssetDownloadStateChangedNotification,
      {{"AssetId", videoId}, {"AssetVideoId", videoId}, {"AssetDownloadStateKey", std::move(raw)}});
}
// The double parameter fixes the type stored in the notification: postProgress("vid-1", 0) sends
// 0.0, which is accepted, whereas a plain integer in that entry is not.
void postProgress(const std::string& videoId, double fraction) {
  postOnDefaultCenter(
      orvu::AssetDownloadProgressNotification,
      {{"AssetId", videoId}, {"AssetVideoId", videoId}, {"AssetPercentDownloadedKey", fraction}});
}
void postFailure(const std::string& videoId, std::string message, std::int64_t code) {
  postOnDefaultCenter(
      orvu::AssetDownloadFailedNotification,
      {{"ErrorMessage", std::move(message)}, {"ErrorCode", code}, {"AssetVideoId", videoId}});
}

// GoogleTest builds a new fixture for each test, so every test gets its own log capture, created
// after the base class has been constructed.
class OrvuViewManagerTest : public testsupport::TempHomeTest {
 protected:
  testsupport::LogCapture log;
};

TEST_F(OrvuViewManagerTest, InitializersPrintTheNoticeStoreTheIdAndPublishNothing) {
  orvu::Lumeno::setLogLevel(orvu::Lumeno::LogLevel::error);
  // Drops whatever setLogLevel may have logged, so the comparison below sees only what the two
  // constructors print.
  log.clear();
  OrvuViewManager otp("vid-1", orvu::Otp{"otp"}, "info");
  OrvuViewManager token("vid-2", orvu::Token{"token"});

  EXPECT_EQ(log.lines(), (std::vector<std::string>{kNotice, kNotice}));
  EXPECT_EQ(otp.id(), "vid-1");
  EXPECT_EQ(token.id(), "vid-2");
  EXPECT_FALSE(otp.asset());
  // The chain is true as soon as one value is set, so this fails if the constructor publishes even
  // a single one of them.
  EXPECT_FALSE(otp.loadError.value() || otp.posterImage.value() || otp.title.value() ||
               otp.downloadState.value() || otp.percentDownload.value() ||
               otp.downloadError.value());
  EXPECT_TRUE(orvu::TallyoTrackingManager::shared()->apiUsage().empty());
}

TEST_F(OrvuViewManagerTest, PlaybackWithoutAnAssetFailsAtOnceAndLeavesTheDelegate) {
  // The shared playback manager holds its delegate weakly, so this local pointer is what keeps the
  // host's delegate alive for the lock() check below.
  auto host = std::make_shared<HostDelegate>();
  orvu::AssetPlaybackManager::shared()->delegate = host;
  OrvuViewManager manager("vid-1", orvu::Token{"token"});
  int calls = 0;
  manager.initiatePlayback(
      [&](std::optional<orvu::PlayerView> view, std::optional<orvu::OrvuError> error) {
        // Counted before the assertions, because a failing ASSERT_TRUE returns from the closure at
        // once and the call would otherwise be missed.
        ++calls;
        EXPECT_FALSE(view);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, 3511);
      });
  EXPECT_EQ(calls, 1);  // before the call returned
  EXPECT_EQ(orvu::AssetPlaybackManager::shared()->delegate.lock(), host);
  EXPECT_FALSE(orvu::CrashDetector::handlerInstalled());  // no preamble ran
  // The call is counted even though it was refused for want of an asset.
  EXPECT_EQ(usageOf("OrvuViewManager.initiatePlayback(onReadyToPlay:)"), 1);
}

TEST_F(OrvuViewManagerTest, PlaybackGoesOnlineWithTheStoredCredentialsOrOfflineWhenDownloaded) {
  const std::string otpKey =
      "OrvuAsset.playOnline(otp:playbackInfo:defaultVideoQuality:playerOptions:)";
  const std::string tokenKey = "OrvuAsset.playOnline(token:defaultVideoQuality:playerOptions:)";
  const std::string offlineKey = "OrvuAsset.playOffline(playerOptions:)";
  // expectedKey is a reference to one of the three strings above, so those must stay alive for as
  // long as the table is in use.
  struct Case {
    const char* name;
    bool otpForm;
    State state;
    const std::string& expectedKey;
  } cases[] = {
      {"otp form", true, State::notDownloaded, otpKey},
      {"token form", false, State::notDownloaded, tokenKey},
      {"downloading plays online", false, State::downloading, tokenKey},
      {"downloaded, whatever the credentials", true, State::downloaded, offlineKey},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Counts add up over the cases, so each case compares a copy taken before with one taken
    // after. In the third case, for example, the token key already stands one higher from the
    // second.
    auto before = orvu::TallyoTrackingManager::shared()->apiUsage();
    auto asset = assettest::makeAsset("vid-" + std::to_string(++n));
    // Nothing listens there: a started stream fails without waiting.
    asset->setManifestUrl("https://127.0.0.1:1/v/master.m3u8");
    asset->setDownloadState(c.state);
    auto manager =
        c.otpForm ? std::make_unique<OrvuViewManager>(asset->videoId(), orvu::Otp{"otp"}, "info")
                  : std::make_unique<OrvuViewManager>(asset->videoId(), orvu::Token{"token"});
    manager->setAsset(asset);
    manager->initiatePlayback([](auto, auto) {});

    EXPECT_TRUE(orvu::AssetPlaybackManager::shared()->delegate.lock());
    auto after = orvu::TallyoTrackingManager::shared()->apiUsage();
    for (const auto& key : {otpKey, tokenKey, offlineKey}) {
      // operator[] adds a missing key with the value 0 to these local copies, so a key that has
      // never been counted gives 0 - 0 = 0.
      std::int64_t added = after[key] - before[key];
      if (key == c.expectedKey) {
        EXPECT_EQ(added, 1) << key;
      } else {
        EXPECT_EQ(added, 0) << key;
      }
    }
    // The downloaded case is skipped because it plays offline. For the online OTP case, the
    // one-time password is expected in the credentials' token field.
    if (c.otpForm && c.state != State::downloaded) {
      ASSERT_TRUE(asset->onlineCredentials());
      EXPECT_EQ(asset->onlineCredentials()->token, "otp");
      EXPECT_EQ(asset->onlineCredentials()->playbackInfo, "info");
    }
  }
}

TEST_F(OrvuViewManagerTest, ReadyReportsGiveAViewEachTimeAndFailuresGiveAssetNotLoaded) {
  auto asset = assettest::makeAsset("vid-1");
  asset->setManifestUrl(std::nullopt);  // the OTP form then starts nothing
  OrvuViewManager manager("vid-1", orvu::Otp{"otp"}, "info");
  manager.setAsset(asset);
  struct Report {
    std::shared_ptr<platform::AVPlayer> player;
    std::optional<std::int64_t> code;
  };
  // Two lists tell the closures apart: a report landing in the first would mean that the second
  // initiatePlayback had not replaced the earlier closure. A null player records that no view was
  // given.
  std::vector<Report> earlier, reports;
  manager.initiatePlayback(
      [&](std::optional<orvu::PlayerView> view, std::optional<orvu::OrvuError> error) {
        earlier.push_back(
            {view ? view->player() : nullptr, error ? std::optional(error->code) : std::nullopt});
      });
  // A second call replaces the closure.
  manager.initiatePlayback(
      [&](std::optional<orvu::PlayerView> view, std::optional<orvu::OrvuError> error) {
        reports.push_back(
            {view ? view->player() : nullptr, error ? std::optional(error->code) : std::nullopt});
      });
  // Locking gives the test a strong reference, so the delegate stays valid through the direct
  // calls below.
  auto delegate = orvu::AssetPlaybackManager::shared()->delegate.lock();
  ASSERT_TRUE(delegate);

  auto player = orvu::AssetPlaybackManager::shared()->player;
  delegate->streamPlaybackManagerWithPlayerReadyToPlay(player);
  delegate->streamPlaybackManagerWithPlayerCurrentItemDidChange(player);  // nothing
  delegate->streamPlaybackManagerWithPlayerReadyToPlay(player);           // e.g. after a reload
  delegate->streamLoadErrorWithError(orvu::OrvuError("Licence refused", 3100));
  EXPECT_FALSE(delegate->streamPlaybackManagerWithQualityChangedTo(nullptr));  // not answered

  EXPECT_TRUE(earlier.empty());
  // Five delegate calls give three reports: one for each of the two ready calls and one for the
  // load error. The item change and the quality change add none.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].player, player);
  EXPECT_EQ(reports[0].code, std::nullopt);
  EXPECT_EQ(reports[1].player, player);
  EXPECT_EQ(reports[2].player, nullptr);
  EXPECT_EQ(reports[2].code, 3511);  // the load error is not passed on
}

TEST_F(OrvuViewManagerTest, PlayerViewShowsThePlayerItsControllerWasMadeWith) {
  auto asset = assettest::makeAsset("vid-1");
  asset->setManifestUrl(std::nullopt);
  OrvuViewManager manager("vid-1", orvu::Otp{"otp"}, "info");
  manager.setAsset(asset);
  std::vector<orvu::PlayerView> views;
  // Copies each view out of the closure, so that both can be used after the manager has reported
  // them.
  manager.initiatePlayback([&](std::optional<orvu::PlayerView> view, auto) {
    if (view) views.push_back(*view);
  });
  // Two separate players are needed to tell which one a controller shows; the shared player alone
  // could not reveal a swap.
  auto first = platform::AVPlayer::make();
  auto second = platform::AVPlayer::make();
  auto delegate = orvu::AssetPlaybackManager::shared()->delegate.lock();
  delegate->streamPlaybackManagerWithPlayerReadyToPlay(first);
  delegate->streamPlaybackManagerWithPlayerReadyToPlay(second);
  ASSERT_EQ(views.size(), 2u);

  platform::UIViewControllerRepresentable::Context context;
  auto controller = std::dynamic_pointer_cast<platform::AVPlayerViewController>(
      views[0].body().makeUIViewController(context));
  ASSERT_TRUE(controller);
  EXPECT_EQ(controller->player(), first);
  // Updating the first controller from the second view leaves its player alone. Showing another
  // player therefore takes a new controller, made by that view's makeUIViewController.
  views[1].body().updateUIViewController(controller, context);
  EXPECT_EQ(controller->player(), first);
}

TEST_F(OrvuViewManagerTest, DownloadRefusedWithoutAnAssetOrWithoutQualities) {
  OrvuViewManager manager("vid-1", orvu::Token{"token"});
  Watcher watch(manager);
  manager.initiateDownload();
  // The refusal is visible without pumping the main queue: it is published during the call, with
  // one announcement for the error.
  EXPECT_EQ(watch.now(), (Watcher::Snapshot{std::nullopt, std::nullopt, 3511, 1}));

  manager.setAsset(assettest::makeAsset("vid-1"));  // no qualities
  manager.initiateDownload();
  // Code 3520 replaces the earlier 3511. The single announcement covers both setAsset and the
  // refused download, as the previous snapshot reset the count.
  EXPECT_EQ(watch.now(), (Watcher::Snapshot{std::nullopt, std::nullopt, 3520, 1}));
  // Both refusals happen before the asset is asked to start, yet each call to the manager is still
  // counted.
  EXPECT_EQ(usageOf("OrvuAsset.startDownload(token:videoQuality:)"), 0);
  EXPECT_EQ(usageOf("OrvuViewManager.initiateDownload()"), 2);

  // Shows that the refusals left nothing queued that would publish a second time.
  testsupport::pumpMain();
  EXPECT_EQ(watch.now().announcements, 0);
}

TEST_F(OrvuViewManagerTest, DownloadPublishingFollowsOnlyItsOwnVideo) {
  // A cbcsi asset: the start refuses at once with a failure notification.
  auto asset = assetWithQuality("vid-1", Meta_TechOptions::cbcsi);
  OrvuViewManager manager("vid-1", orvu::Token{"token"});
  manager.setAsset(asset);
  Watcher watch(manager);
  using S = Watcher::Snapshot;
  // The steps form one sequence: each starts from the values the previous one left, so reordering
  // them changes what is expected. A notification that is accepted makes three announcements even
  // when a single value differs, one that is ignored makes none, and cancelling makes two.
  struct Step {
    const char* name;
    std::function<void()> act;
    S expected;
  } steps[] = {
      {"a failure posted during the start is seen", [&] { manager.initiateDownload(); },
       S{std::nullopt, std::nullopt, 3508, 3}},
      {"state", [] { postState("vid-1", "downloading"); },
       S{State::downloading, std::nullopt, {}, 3}},
      {"progress", [] { postProgress("vid-1", 0.4); }, S{State::downloading, 0.4, {}, 3}},
      {"another video's progress", [] { postProgress("vid-2", 0.9); },
       S{State::downloading, 0.4, {}, 0}},
      {"failure", [] { postFailure("vid-1", "Licence refused", 3100); },
       S{State::downloading, 0.4, 3100, 3}},
      {"another video's failure", [] { postFailure("vid-2", "x", 3101); },
       S{State::downloading, 0.4, 3100, 0}},
      {"paused clears the error", [] { postState("vid-1", "paused"); },
       S{State::paused, 0.4, {}, 3}},
      {"another video completes", [] { postState("vid-2", "downloaded"); },
       S{State::paused, 0.4, {}, 0}},
      {"still observed", [] { postProgress("vid-1", 0.7); }, S{State::paused, 0.7, {}, 3}},
      {"entries missing or of another type",
       [] {
         // Of the four posts in this step only the 0.0 progress takes effect: percent goes from
         // 0.7 to 0.0 with three announcements in all. The unknown state text, the integer
         // fraction and the failure without a code are all ignored.
         postState("vid-1", "notDownloaded");  // a case name, not a raw text
         postProgress("vid-1", 0);             // then the same with an integer fraction:
         postOnDefaultCenter(
             orvu::AssetDownloadProgressNotification,
             {{"AssetVideoId", std::string("vid-1")}, {"AssetPercentDownloadedKey", 1}});
         postOnDefaultCenter(
             orvu::AssetDownloadFailedNotification,
             {{"AssetVideoId", std::string("vid-1")}, {"ErrorMessage", std::string("x")}});
       },
       S{State::paused, 0.0, {}, 3}},
      {"own completion", [] { postState("vid-1", "downloaded"); },
       S{State::downloaded, 0.0, {}, 3}},
      {"no longer observed", [] { postProgress("vid-1", 0.5); }, S{State::downloaded, 0.0, {}, 0}},
      {"cancel publishes on the caller's thread", [&] { manager.cancelDownload(); },
       S{State::notDownloaded, 0.0, {}, 2}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    // Accepted notifications are published from the main queue, so it must run before the snapshot
    // is taken. Since now() resets the count, the number belongs to this step alone.
    testsupport::pumpMain();
    EXPECT_EQ(watch.now(), step.expected);
  }
  EXPECT_EQ(usageOf("OrvuAsset.cancelDownload()"), 1);
}

TEST_F(OrvuViewManagerTest, CancelAndDeleteWithoutAnAssetStillPublishNotDownloaded) {
  OrvuViewManager manager("vid-1", orvu::Otp{"otp"}, "info");
  manager.initiateDownload();  // leaves assetNotLoaded in downloadError
  // Created after the refused download, so the announcement of that error is not counted.
  Watcher watch(manager);
  // Both operations must behave alike, so they run through the same checks by member pointer. On
  // the second pass the state is already notDownloaded, yet two announcements are still expected:
  // they follow the assignment, not a change of value.
  for (auto operation : {&OrvuViewManager::cancelDownload, &OrvuViewManager::deleteDownload}) {
    manager.percentDownload = 0.5;
    // Setting percentDownload above announces too; this throwaway snapshot clears the count so
    // that only the operation's own announcements remain.
    watch.now();
    (manager.*operation)();
    // State and percent are reset, but the 3511 left by the earlier download stays: neither
    // operation clears downloadError.
    EXPECT_EQ(watch.now(), (Watcher::Snapshot{State::notDownloaded, 0.0, 3511, 2}));
  }
  EXPECT_EQ(usageOf("OrvuViewManager.cancelDownload()"), 1);
  EXPECT_EQ(usageOf("OrvuViewManager.deleteDownload()"), 1);
  // With no asset there is nothing to forward to, so only the manager's own counters move.
  EXPECT_EQ(usageOf("OrvuAsset.cancelDownload()"), 0);
}

TEST_F(OrvuViewManagerTest, AReportQueuedForAManagerThatIsGoneIsDropped) {
  auto asset = assetWithQuality("vid-1", Meta_TechOptions::cbcsi);
  // The manager lives in storage of the test's own, so that whatever touches
  // it after its end shows in the bytes it leaves behind.
  alignas(OrvuViewManager) std::array<unsigned char, sizeof(OrvuViewManager)> storage{};
  // Placement new builds the manager inside the array, which will not destroy it; the destructor
  // has to be called by hand.
  auto* manager = new (storage.data()) OrvuViewManager("vid-1", orvu::Token{"token"});
  manager->setAsset(asset);
  manager->initiateDownload();  // queues the failure's publication
  manager->~OrvuViewManager();
  constexpr unsigned char kGone = 0xA5;
  // The order matters: filling after the destructor hides the destructor's own writes, and filling
  // before the pump means the queued report runs against the marked bytes. If it wrote any value
  // other than 0xA5 there, the final check would fail.
  storage.fill(kGone);
  testsupport::pumpMain();
  postProgress("vid-1", 0.3);  // nobody observes any more
  testsupport::pumpMain();
  EXPECT_TRUE(std::all_of(storage.begin(), storage.end(), [](auto b) { return b == kGone; }));
}

}  // namespace
