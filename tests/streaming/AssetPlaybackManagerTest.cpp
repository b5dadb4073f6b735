/*
 * Hands assets to the playback manager and checks what reaches a recording host, which logs its
 * callbacks in order as strings such as "currentItem", "ready" or "error 3000". Most tests follow
 * one path: hand over an asset, drive the platform item through its testing hooks, pump the main
 * queue until the callbacks have run, then compare the log. The manager, the host and a default
 * asset come from the fixture and are shared by the steps of a test, so tests that loop over cases
 * compare counts before and after. The retry tests add a hand-driven clock, because a reload waits
 * five seconds after the failure.
 */
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/ErrorReporter.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVAssetResourceLoadingRequest.hpp"
#include "Platform/AVFoundation/AVError.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "tests/streaming/PlaybackManagerFixture.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/TrackedErrors.hpp"

using namespace playbacktest;
using testsupport::pumpMain;
using testsupport::pumpMainUntil;

namespace {

TEST_F(AssetPlaybackManagerTest, HandOverReachesReadinessOnTheMainQueueWithThePreparedScreen) {
  testsupport::openAnalyticsEvents();
  auto urlAsset = handOver(asset);
  // Already playable: the item exists before the hand-over returns.
  ASSERT_TRUE(manager->playerItem());
  EXPECT_EQ(currentItem(), manager->playerItem());
  EXPECT_EQ(manager->urlAsset, urlAsset);
  EXPECT_EQ(manager->errorHandlerDelegate.lock(), asset);

  // Waiting for the first "ready" and then pumping once more lets a duplicate callback still in
  // the queue arrive before the whole log is compared.
  ASSERT_TRUE(pumpMainUntil([&] { return host->count("ready") == 1; }));
  pumpMain();
  EXPECT_EQ(host->received(), (std::vector<std::string>{"currentItem", "ready"}));
  EXPECT_TRUE(host->allOnMain());
  EXPECT_TRUE(manager->readyForPlayback);
  EXPECT_DOUBLE_EQ(manager->playerItem()->preferredForwardBufferDuration(), 10.0);

  auto screen = orvu::sharedPlayerViewController();
  EXPECT_EQ(screen->assetResource.lock(), asset);
  EXPECT_EQ(screen->player(), manager->player);
  // Exactly one load event may be pending for one hand-over. An event without a name reads as an
  // empty string and is not counted.
  auto events = orvu::TallyoTrackingManager::shared()->fields().pendingEvents;
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const auto& event) { return event.value("name", "") == "load"; }),
            1);

  // Only the first ready state is handled: a later failure of the item is not reported.
  manager->playerItem()->failForTesting(platform::makeAVError(platform::AVErrorUnknown, "late"));
  pumpMain();
  EXPECT_EQ(host->received().size(), 2u);
}

TEST_F(AssetPlaybackManagerTest, ReportOnItsWayWhenAnotherVideoTakesOverReachesNoOne) {
  handOver(asset, /*holdMedia=*/true);
  // The main queue must not be pumped between this report and the next hand-over. The report has
  // to be still on its way when video-2 takes the player, otherwise it would be delivered while
  // its own video is current and the case would not be tested.
  orvu::reportError(orvu::OrvuError("late", 3000), asset);
  auto next = orvu::OrvuAssetBuilder::build("video-2", orvu::Meta_MetadataTable());
  handOver(next, /*holdMedia=*/true);
  pumpMain();
  EXPECT_EQ(host->count("error 3000"), 0u);

  // The video that has the player reports its own failure, and so does a
  // play of another video that never got the player (a missing offline copy).
  orvu::reportError(orvu::OrvuError("own", 3001), next);
  pumpMain();
  auto offline = orvu::OrvuAssetBuilder::build("video-3", orvu::Meta_MetadataTable());
  // This asset is never handed over, so video-2 still holds the player when error 3512 is
  // reported. Beginning an attempt is all that precedes the report, and it still has to reach the
  // host.
  offline->beginPlaybackAttempt();
  orvu::reportError(orvu::OrvuError("no copy", 3512), offline);
  pumpMain();
  EXPECT_EQ(host->count("error 3512"), 1u);
  EXPECT_EQ(host->count("error 3001"), 1u);
  EXPECT_EQ(host->count("error 3000"), 0u);
}

TEST_F(AssetPlaybackManagerTest, AssetThatBecomesPlayableLaterGetsItsItemThen) {
  auto urlAsset = platform::AVURLAsset::make(*platform::URL::string(kMasterURL));
  auto loader = std::make_shared<MemoryLoader>();
  urlAsset->resourceLoader()->setDelegate(loader, platform::DispatchQueue::make("test.loader"));
  // Playability is switched off before the hand-over, which is why the asset is built here and not
  // by the fixture's helper. The manager then holds the asset without an item and the host hears
  // nothing.
  urlAsset->setPlayableForTesting(false);
  manager->handOver(asset, urlAsset);
  pumpMain();
  EXPECT_FALSE(manager->playerItem());
  EXPECT_TRUE(host->received().empty());

  urlAsset->setPlayableForTesting(true);
  // There is no pump between the switch and this check: the item has to be created within the call
  // that makes the asset playable. Only the ready state needs the main queue.
  ASSERT_TRUE(manager->playerItem());
  ASSERT_TRUE(pumpMainUntil([&] { return host->count("ready") == 1; }));
}

TEST_F(AssetPlaybackManagerTest, QualitySwitchReportsTheActiveQualityOnly) {
  auto loaderDelegate = std::make_shared<orvu::AssetResourceLoaderDelegate>();
  // The path given here is what comes back in the host's entry, "quality video/720p.m3u8".
  auto quality = std::make_shared<OrvuAsset::VideoQuality>("720p", 1600000, true, false,
                                                           "video/720p.m3u8", std::nullopt,
                                                           OrvuAsset::VideoQuality::Resolution{});
  loaderDelegate->setActiveVideoQuality(quality);
  asset->setAssetResourceLoaderDelegate(loaderDelegate);
  asset->setIsQualityChanged(true);

  handOver(asset);
  ASSERT_TRUE(pumpMainUntil([&] { return !host->received().empty(); }));
  pumpMain();
  // Comparing the whole log also proves that neither "currentItem" nor "ready" was sent: for a
  // quality change the quality entry replaces both.
  EXPECT_EQ(host->received(), (std::vector<std::string>{"quality video/720p.m3u8"}));
  EXPECT_FALSE(manager->readyForPlayback);
  // The quality change keeps the screen's binding: no new preparation.
  EXPECT_FALSE(orvu::sharedPlayerViewController()->assetResource.lock());
}

// With two fallback servers, attempt 1 is a retry with one more server to go, so retries stay on.
// Attempt 2 uses the last server, so handing its item over turns further retries off. Both retry
// items are kept from the host, while an ordinary load is announced and leaves the setting alone.
TEST_F(AssetPlaybackManagerTest, CurrentItemChangeGoesToTheHostExceptForARetryItem) {
  struct Case {
    const char* name;
    bool isRetry;
    std::int64_t retryAttempt;
    bool callback;
    bool retriesStayOn;
  } cases[] = {
      {"ordinary load", false, 0, true, true},
      {"retry before the last fallback", true, 1, false, true},
      {"retry on the last fallback", true, 2, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto who = orvu::OrvuAssetBuilder::build(std::string("video-") + c.name[0],
                                             orvu::Meta_MetadataTable());
    who->setIsStreaming(true);
    who->setFallbackLicenseServers(std::vector<std::string>{"https://fb1", "https://fb2"});
    who->setShouldRetryRecoverableErrors(true);
    who->setIsRetry(c.isRetry);
    who->setRetryAttempt(c.retryAttempt);
    // The host's log runs on through all cases, so each case looks at the growth of the count and
    // not at the count itself.
    auto before = host->count("currentItem");
    handOver(who, /*holdMedia=*/true);
    pumpMain();
    EXPECT_EQ(host->count("currentItem") - before, c.callback ? 1u : 0u);
    EXPECT_EQ(who->shouldRetryRecoverableErrors(), c.retriesStayOn);
  }
}

// Both rental expiry codes reach the host as 3510 and delete the download; any other code, here
// unavailable content, passes through unchanged and deletes nothing.
TEST_F(AssetPlaybackManagerTest, FailedItemsAreReportedOnceWithRentalExpiryMapped) {
  struct Case {
    long code;
    std::int64_t reported;
    bool deletesDownload;
  } cases[] = {
      {platform::AVErrorRentalDurationExpired, 3510, true},
      {platform::AVErrorRentalDurationExpiredOffline, 3510, true},
      {platform::AVErrorContentIsUnavailable, platform::AVErrorContentIsUnavailable, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The platform's codes are negative, so the sign is turned to give each case an id of plain
    // digits.
    auto who = orvu::OrvuAssetBuilder::build("video-" + std::to_string(-c.code),
                                             orvu::Meta_MetadataTable());
    // Deletion is observed through the usage table, which counts calls by name. A name with no
    // entry yet counts as zero calls.
    auto usage = [] {
      auto table = orvu::TallyoTrackingManager::shared()->apiUsage();
      auto found = table.find("OrvuAsset.deleteDownload()");
      return found == table.end() ? std::int64_t{0} : found->second;
    };
    auto deletesBefore = usage();
    // The first two cases report the same 3510, so the second starts at a count of 1 and has to
    // end at exactly 2.
    auto errorsBefore = host->count("error " + std::to_string(c.reported));
    handOver(who, /*holdMedia=*/true);
    auto item = manager->playerItem();
    item->failForTesting(platform::makeAVError(c.code, "failed"));
    // A second failure of the same attempt is not reported again.
    item->failForTesting(platform::makeAVError(c.code, "failed again"));
    ASSERT_TRUE(pumpMainUntil(
        [&] { return host->count("error " + std::to_string(c.reported)) > errorsBefore; }));
    // The wait above ends at the first report. This pump gives a report of the second failure the
    // chance to arrive, so the exact count below would catch it.
    pumpMain();
    EXPECT_EQ(host->count("error " + std::to_string(c.reported)), errorsBefore + 1);
    EXPECT_EQ(usage() - deletesBefore, c.deletesDownload ? 1 : 0);
  }
}

TEST_F(AssetPlaybackManagerTest, CaptionChoiceKeepsItsLanguageAndExternalPlaybackIsFollowed) {
  // The cases below address the subtitle options by their order in this playlist: 0 is Portuguese,
  // 1 is German.
  const char* master =
      "#EXTM3U\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"Portugues\",AUTOSELECT=NO,"
      "LANGUAGE=\"pt-BR\",URI=\"s/pt.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"Deutsch\",AUTOSELECT=NO,"
      "LANGUAGE=\"de\",URI=\"s/de.m3u8\"\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=800000,SUBTITLES=\"s\"\n"
      "video/360p.m3u8\n";
  auto urlAsset = handOver(asset, false, master);
  ASSERT_TRUE(pumpMainUntil([&] { return host->count("ready") == 1; }));
  auto group = urlAsset->mediaSelectionGroup(platform::AVMediaCharacteristic::legible);
  ASSERT_TRUE(group);
  auto stored = [] { return orvu::AssetListManager::shared()->getConservedCaptionLanguage(); };

  // The region is dropped when the choice is stored: "pt-BR" is kept as "pt". Index 9 lies past
  // the two options, so a null option is selected, which turns captions off.
  struct Case {
    std::size_t option;  // past the options: captions off
    const char* language;
  } cases[] = {{0, "pt"}, {1, "de"}, {9, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    auto option = c.option < group->options().size() ? group->options()[c.option] : nullptr;
    manager->playerItem()->select(option, group);
    // Captions off is stored as an empty string, which differs from no stored value: an empty
    // optional would not equal this one and the wait would fail.
    std::optional<std::string> expected(c.language);
    ASSERT_TRUE(pumpMainUntil([&] { return stored() == expected; }));
  }

  manager->player->setExternalPlaybackActiveForTesting(true);
  EXPECT_TRUE(manager->isExternalPlayBackActive);
  EXPECT_TRUE(manager->player->usesExternalPlaybackWhileExternalScreenIsActive());
}

// Sets up an asset with two fallback servers and retries on, lets it fail, and moves the clock by
// hand to see whether the stream is loaded again. The constructor body already uses the asset, so
// the base fixture has to create it in its own constructor and not in SetUp.
class RetryTest : public AssetPlaybackManagerTest {
 protected:
  RetryTest() {
    asset->setFallbackLicenseServers(std::vector<std::string>{"https://fb1", "https://fb2"});
    asset->setShouldRetryRecoverableErrors(true);
    // Nothing listens there: a reload hands over a stream that fails, unseen here.
    asset->setManifestUrl("https://127.0.0.1:9/v/master.m3u8");
    asset->setTech(orvu::Tech::fps);
  }
  // A licence failure as key delivery handles it (kept for the retry when
  // one is allowed, else reported), then the item failing with the
  // platform's round-tripped error (code 1).
  void failWithLoggedError(std::int64_t code) {
    handOver(asset, /*holdMedia=*/true);
    orvu::OrvuError licence("licence failed", code);
    if (asset->canRetry(licence)) {
      asset->logSessionError(licence);
    } else {
      orvu::reportError(licence, asset);
    }
    manager->playerItem()->failForTesting(
        platform::roundTrippedError(platform::makeAVError(-11800, "licence failed")));
    pumpMain();
    // Taken after the pump but before the clock moves, so it is the stream that failed. Holding it
    // here also keeps it alive, so a reloaded stream cannot get the same address and pass for the
    // old one.
    failed = manager->urlAsset;
  }
  // Whether the asset loaded its stream again since the failure.
  bool reloaded() const { return manager->urlAsset != failed; }
  testsupport::ManualClock clock;
  std::shared_ptr<platform::AVURLAsset> failed;
};

TEST_F(RetryTest, RecoverableFailureReloadsOnTheNextFallbackAfterFiveSeconds) {
  failWithLoggedError(3000);
  // The failure itself already moves the attempt from 0 to 1 and uses up the logged licence error;
  // just the reload is delayed.
  EXPECT_EQ(asset->retryAttempt(), 1);
  EXPECT_EQ(asset->isRetry(), true);
  EXPECT_FALSE(asset->sessionErrorLog());
  // 4.9 seconds is just short of the delay and the next 0.1 completes it. Each step is followed by
  // a pump, so that a reload that is due has run before the check.
  clock.advance(4.9);
  pumpMain();
  EXPECT_FALSE(reloaded());
  clock.advance(0.1);
  pumpMain();
  ASSERT_TRUE(reloaded());
  EXPECT_FALSE(asset->assetResourceLoaderDelegate()->activeVideoQuality());
  EXPECT_EQ(host->count("error 3000"), 0u);
}

TEST_F(RetryTest, ServerRefusalIsReportedOnceWithoutRetry) {
  failWithLoggedError(2003);
  ASSERT_FALSE(asset->isRetry().value_or(false));
  clock.advance(5);
  pumpMain();
  EXPECT_FALSE(reloaded());
  // The item's own failure adds no second entry: the licence error was reported directly, and the
  // host hears of it once.
  EXPECT_EQ(host->received(), (std::vector<std::string>{"currentItem", "error 2003"}));
}

// The failure is at second 0, another stream starts at second 2, and the reload falls due at
// second 5. In the second case the same asset is started again, so comparing assets would not be
// enough to drop the reload; the stream that is current has to be the one that failed.
TEST_F(RetryTest, DelayedReloadIsDroppedWhenAnotherStreamStartedMeanwhile) {
  struct Case {
    const char* name;
    bool sameAsset;
  } cases[] = {{"another asset", false}, {"the same asset again", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The asset is shared by both cases. Without this reset the second case would begin at attempt
    // 1 and fail the check for 1 after its own failure.
    asset->setRetryAttempt(0);
    asset->setShouldRetryRecoverableErrors(true);
    failWithLoggedError(3000);
    ASSERT_EQ(asset->retryAttempt(), 1);
    clock.advance(2);
    auto other = orvu::OrvuAssetBuilder::build("video-other", orvu::Meta_MetadataTable());
    auto started = handOver(c.sameAsset ? asset : other, /*holdMedia=*/true);
    clock.advance(3);
    pumpMain();
    EXPECT_EQ(manager->urlAsset, started);
  }
}

TEST_F(RetryTest, RetryPastTheLastFallbackIsReportedAndSchedulesNothing) {
  // Set by hand because this test does not go through the failure helper, and the reload check
  // compares against it.
  failed = handOver(asset, /*holdMedia=*/true);
  // Attempt 2 is the last of the two fallback servers, so a further retry is refused and asking
  // for one anyway is reported as 3121.
  asset->setRetryAttempt(2);
  EXPECT_FALSE(asset->canRetry(orvu::OrvuError("licence failed", 3000)));
  asset->retryWithFallbackLicenseServer();
  ASSERT_TRUE(pumpMainUntil([&] { return host->count("error 3121") == 1; }));
  clock.advance(5);
  pumpMain();
  EXPECT_FALSE(reloaded());
}

}  // namespace
