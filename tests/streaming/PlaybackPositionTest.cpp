// The playback manager's handling of time: the periodic tick (resume
// position, clip end, coverage), the start position and the position after a
// quality switch.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVKit/AVPictureInPictureController.hpp"
#include "Platform/Dispatch/OperationQueue.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIScreen.hpp"
#include "Platform/UIKit/UIViewController.hpp"
#include "tests/streaming/PlaybackManagerFixture.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"

using namespace playbacktest;
using orvu::AssetListManager;
using orvu::Clipping;
using platform::CMTime;
using testsupport::pumpMain;
using testsupport::pumpMainUntil;

namespace {

const char* kHourMedia =
    "#EXTM3U\n#EXT-X-TARGETDURATION:3600\n#EXTINF:3600.0,\nseg0.ts\n#EXT-X-ENDLIST\n";

// The media time the analytics playback hook saw last.
CMTime lastObserved() {
  return orvu::TallyoTrackingManager::shared()->fields().prevTime;
}

// The entry the suite holds for `videoId` (what reached the file).
std::optional<double> storedResumeTime(const std::string& videoId) {
  auto suite = AssetListManager::shared()->userDefaults();
  auto whole = suite ? suite->dictionary(AssetListManager::kLastPlaybackTimeKey) : std::nullopt;
  if (!whole) return std::nullopt;
  auto entry = whole->find(videoId);
  if (entry == whole->end() || !entry->second.dictionary()) return std::nullopt;
  auto time = entry->second.dictionary()->find("resumeTime");
  if (time == entry->second.dictionary()->end()) return std::nullopt;
  return time->second.real();
}

std::optional<double> rememberedResumeTime(const std::string& videoId) {
  auto all = AssetListManager::shared()->assetsLastPlaybackTimeSet();
  auto entry = all.find(videoId);
  if (entry == all.end()) return std::nullopt;
  return entry->second.at("resumeTime");
}

class PlaybackPositionTest : public AssetPlaybackManagerTest {
 protected:
  // Hands over `media` and waits until its item is ready.
  void playReady(const char* media = kHourMedia) {
    handOver(asset, false, kMaster, media);
    auto item = manager->playerItem();
    ASSERT_TRUE(pumpMainUntil([&] { return item->status() == AVPlayerItem::Status::readyToPlay; }));
    pumpMain();
  }
  // Seeks to `seconds`: the periodic observer fires once afterwards.
  void seekAndTick(double seconds) {
    const auto target = platform::CMTimeMakeWithSeconds(seconds, 1000);
    manager->player->seek(target);
    ASSERT_TRUE(pumpMainUntil([&] { return lastObserved() == target; }));
  }
  // Plays on the manual clock in tick-sized steps, running each tick.
  void playFor(double seconds) {
    for (double played = 0; played < seconds; played += 0.5) {
      clock.advance(0.5);
      pumpMain();
    }
  }
  double now() const { return manager->player->currentTime().seconds(); }

  testsupport::ManualClock clock;
  testsupport::LogCapture log;
};

bool logged(const testsupport::LogCapture& log, const std::string& text) {
  for (const auto& line : log.lines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// The shared screen's overlay, given to a loaded screen that is not shown.
std::shared_ptr<orvu::PlayerControlsView> screenOverlay() {
  auto screen = orvu::sharedPlayerViewController();
  if (!screen->playerControl) {
    screen->loadViewIfNeeded();
    screen->playerControl =
        orvu::XIBView::make<orvu::PlayerControlsView>(platform::CGRect{{0, 0}, {400, 225}});
  }
  return screen->playerControl;
}

bool shown(const std::weak_ptr<platform::UIView>& view) {
  return !view.lock()->isHidden();
}

// Whether the overlay offers a replay, and whether it also offers to continue.
struct ReplayOffer {
  bool replay;
  bool continues;
  bool operator==(const ReplayOffer&) const = default;
};
ReplayOffer replayOffer() {
  auto overlay = screenOverlay();
  return {shown(overlay->replayView), shown(overlay->continueButtonView)};
}

TEST_F(PlaybackPositionTest, ResumePositionFollowsTheThresholdRules) {
  playReady();
  struct Case {
    double time;
    std::optional<double> kept;  // none: nothing saved
  } cases[] = {
      {0.4, std::nullopt},  // too early to count
      {30, 0.0},            // near the start
      {300, 300.0},         // in the middle
      {3570, 0.0},          // near the end
      {3539.5, 3539.5},     // just outside the end margin
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    AssetListManager::shared()->noteLastPlaybackTime(asset->videoId(), -1, 0);
    asset->setPlaybackResumeTime(CMTime(-1, 1));
    seekAndTick(c.time);
    if (!c.kept) {
      EXPECT_EQ(rememberedResumeTime(asset->videoId()), -1.0);
      EXPECT_EQ(asset->playbackResumeTime().seconds(), -1.0);
      continue;
    }
    EXPECT_EQ(rememberedResumeTime(asset->videoId()), *c.kept);
    EXPECT_DOUBLE_EQ(asset->lastPlaybackTime().seconds(), *c.kept);
    auto entry = AssetListManager::shared()->assetsLastPlaybackTimeSet().at(asset->videoId());
    EXPECT_DOUBLE_EQ(entry.at("timestamp"), platform::Date::now().timeIntervalSince1970);
  }
}

TEST_F(PlaybackPositionTest, UnknownDurationOrTimeSavesNothingButCoverageGoesOn) {
  handOver(asset, /*holdMedia=*/true);
  ASSERT_FALSE(manager->playerItem()->duration().isNumeric());
  // The hook sees a numeric time; it skips one without whole seconds.
  struct Case {
    CMTime time;
    CMTime observed;
  };
  for (const Case& c :
       {Case{CMTime(300, 1), CMTime(300, 1)}, Case{CMTime::indefinite(), CMTime(300, 1)},
        Case{CMTime::positiveInfinity(), CMTime(300, 1)}}) {
    manager->periodicTick(c.time);
    EXPECT_EQ(lastObserved(), c.observed);
  }
  EXPECT_FALSE(rememberedResumeTime(asset->videoId()));

  playReady();
  const auto observed = lastObserved();
  manager->periodicTick(CMTime::invalid());
  manager->periodicTick(CMTime::positiveInfinity());
  EXPECT_EQ(lastObserved(), observed);
  EXPECT_FALSE(rememberedResumeTime(asset->videoId()));
}

TEST_F(PlaybackPositionTest, LastPositionReachesDiskWithinASecondAndAtOnceOnBackgroundAndEnd) {
  playReady();
  // Many ticks within one second make one write, of the last position.
  seekAndTick(300);
  seekAndTick(400);
  seekAndTick(500);
  EXPECT_EQ(rememberedResumeTime(asset->videoId()), 500.0);
  EXPECT_FALSE(storedResumeTime(asset->videoId()));
  clock.advance(0.5);
  pumpMain();
  EXPECT_FALSE(storedResumeTime(asset->videoId()));
  clock.advance(0.5);
  ASSERT_TRUE(pumpMainUntil([&] { return storedResumeTime(asset->videoId()) == 500.0; }));

  // Leaving the foreground writes at once.
  seekAndTick(700);
  platform::NotificationCenter::defaultCenter()->post(
      platform::UIApplication::didEnterBackgroundNotification);
  EXPECT_EQ(storedResumeTime(asset->videoId()), 700.0);

  // So does the end of playback, before the write planned at 700 is due:
  // the position is the beginning again.
  seekAndTick(3599.5);
  EXPECT_EQ(storedResumeTime(asset->videoId()), 700.0);
  manager->player->play();
  clock.advance(0.5);
  ASSERT_TRUE(pumpMainUntil([&] { return manager->player->rate() == 0; }));
  ASSERT_TRUE(pumpMainUntil([&] { return storedResumeTime(asset->videoId()) == 0.0; }));
}

// Runs only inside the child process started by the test below: a first
// launch that plays and is then ended without any notice.
TEST(ResumeAcrossLaunches, DISABLED_FirstLaunchPlays) {
  const char* home = std::getenv("ORVU_RESUME_CHILD_HOME");
  if (!home) GTEST_SKIP();
  ::setenv("ORVU_HOME", home, 1);
  testsupport::ManualClock clock;
  auto manager = AssetPlaybackManager::shared();
  auto asset = orvu::OrvuAssetBuilder::build("video-relaunch", orvu::Meta_MetadataTable());
  auto loader = std::make_shared<MemoryLoader>(false, kMaster, kHourMedia);
  auto urlAsset = platform::AVURLAsset::make(*platform::URL::string(kMasterURL));
  urlAsset->resourceLoader()->setDelegate(loader, platform::DispatchQueue::make("test.loader"));
  manager->handOver(asset, urlAsset);
  ASSERT_TRUE(pumpMainUntil([&] { return manager->playerItem()->duration().isNumeric(); }));
  manager->periodicTick(CMTime(1234, 1));
  clock.advance(AssetListManager::kLastPlaybackTimeWriteDelay);
  ASSERT_TRUE(pumpMainUntil([&] { return storedResumeTime("video-relaunch") == 1234.0; }));
}

TEST(ResumeAcrossLaunches, ASecondProcessReadsTheFirstOnesResumeMap) {
  testsupport::TempHome home;
  ASSERT_EQ(testsupport::runTestInChildProcess("ResumeAcrossLaunches.DISABLED_FirstLaunchPlays",
                                               "ORVU_RESUME_CHILD_HOME", home.path().string()),
            "");
  // This process has not opened the suite yet: it reads what the child wrote.
  auto entry = AssetListManager::shared()->assetsLastPlaybackTimeSet().at("video-relaunch");
  EXPECT_EQ(entry.at("resumeTime"), 1234.0);
  EXPECT_GT(entry.at("timestamp"), 1'700'000'000.0);
}

TEST_F(PlaybackPositionTest, NextVideoKeepsNoPositionBeforeItsOwnItemPlays) {
  playReady();
  seekAndTick(300);
  auto next = orvu::OrvuAssetBuilder::build("video-2", orvu::Meta_MetadataTable());
  next->setPlaybackResumeTime(CMTime(-1, 1));
  // The next stream is not playable yet: the first video's item plays on.
  platform::AVURLAsset::setMadeNotPlayableForTesting(true);
  auto nextStream = handOver(next, false, kMaster, kHourMedia);
  platform::AVURLAsset::setMadeNotPlayableForTesting(false);
  seekAndTick(400);
  EXPECT_FALSE(rememberedResumeTime("video-2"));
  EXPECT_EQ(next->playbackResumeTime().seconds(), -1.0);
  EXPECT_EQ(rememberedResumeTime(asset->videoId()), 300.0);

  nextStream->setPlayableForTesting(true);
  auto item = manager->playerItem();
  ASSERT_TRUE(pumpMainUntil([&] { return item->status() == AVPlayerItem::Status::readyToPlay; }));
  pumpMain();
  seekAndTick(500);
  EXPECT_EQ(rememberedResumeTime("video-2"), 500.0);
  EXPECT_EQ(rememberedResumeTime(asset->videoId()), 300.0);
}

// The manager first used inside an operation of a queue other than the main
// one: its ticks still run on the main queue, beside the handlers that share
// its fields and the player screen they call.
class FirstUseOffMainTest : public testsupport::TempHomeTest {
 protected:
  testsupport::ManualClock clock;
};

TEST_F(FirstUseOffMainTest, TicksRunOnTheMainQueue) {
  auto work = platform::OperationQueue::make("host.work");
  std::shared_ptr<AssetPlaybackManager> manager;
  work->addOperation([&manager] { manager = AssetPlaybackManager::shared(); });
  work->waitUntilAllOperationsAreFinished();
  ASSERT_TRUE(manager);

  auto asset = orvu::OrvuAssetBuilder::build("video-1", orvu::Meta_MetadataTable());
  auto loader = std::make_shared<MemoryLoader>();
  auto urlAsset = platform::AVURLAsset::make(*platform::URL::string(kMasterURL));
  urlAsset->resourceLoader()->setDelegate(loader, platform::DispatchQueue::make("test.loader"));
  manager->handOver(asset, urlAsset);
  auto item = manager->playerItem();
  ASSERT_TRUE(pumpMainUntil([&] { return item->status() == AVPlayerItem::Status::readyToPlay; }));
  pumpMain();

  // A preview window: the tick at its end pauses and shows the replay overlay.
  screenOverlay()->replayView.lock()->setHidden(true);
  manager->applyClipping(std::make_shared<Clipping>(std::nullopt, 0, 2, false));
  std::atomic<int> pauses{0};
  std::atomic<int> pausesOffMain{0};
  auto rate = manager->player->observeRate({.newValue = true}, [&](const auto& change) {
    if (change.newValue.value_or(1.0F) != 0.0F) return;
    ++pauses;
    if (!platform::DispatchQueue::isMainThread()) ++pausesOffMain;
  });
  manager->player->play();
  for (int step = 0; step < 8; ++step) {
    clock.advance(0.5);
    pumpMain();
  }
  EXPECT_GT(pauses.load(), 0);
  EXPECT_EQ(pausesOffMain.load(), 0);
  EXPECT_EQ(replayOffer(), (ReplayOffer{true, true}));
}

TEST_F(PlaybackPositionTest, ClipWindowEndsPlaybackAtItsEnd) {
  auto screen = orvu::sharedPlayerViewController();
  auto overlay = screenOverlay();
  struct Case {
    const char* name;
    std::uint64_t start, end;
    bool clipped;
    ReplayOffer offer;
    double stopsAt;
  } cases[] = {
      {"clipped", 2, 5, true, {true, false}, 5},
      {"preview ending early", 2, 5, false, {true, true}, 5},
      // The item's end: the screen goes back to the start.
      {"preview ending with the item", 2, 10, false, {true, false}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    playReady(kMedia);  // 10 s
    auto hostClip = std::make_shared<Clipping>("#FF0000", c.start, c.end, c.clipped);
    manager->applyClipping(hostClip);
    EXPECT_EQ(screen->clipping(), hostClip);
    EXPECT_FALSE(manager->clippingsConfig->markerColor());
    overlay->replayView.lock()->setHidden(true);
    // The opposite of what the end must leave.
    overlay->continueButtonView.lock()->setHidden(c.offer.continues);
    manager->player->play();
    playFor(c.end + 2.0);
    EXPECT_EQ(manager->player->rate(), 0.0F);
    EXPECT_DOUBLE_EQ(now(), c.stopsAt);
    EXPECT_EQ(replayOffer(), c.offer);
    // The window stays armed: playing on past the end pauses again.
    overlay->replayView.lock()->setHidden(true);
    manager->player->seek(CMTime(c.end, 1));
    manager->player->play();
    ASSERT_TRUE(pumpMainUntil([&] { return shown(overlay->replayView); }));
    EXPECT_EQ(manager->player->rate(), 0.0F);
  }
}

TEST_F(PlaybackPositionTest, ClipEndWhileCastingOnlyWarns) {
  struct Case {
    const char* name;
    std::function<void()> cast;
  } cases[] = {
      {"mirrored screen", [] { platform::UIScreen::connect(platform::UIScreen::main()); }},
      {"external playback", [this] { manager->player->setExternalPlaybackActiveForTesting(true); }},
      {"picture in picture",
       [] {
         auto pip = std::make_shared<platform::AVPictureInPictureController>();
         pip->setPictureInPictureActiveForTesting(true);
         orvu::sharedPlayerViewController()->pipController = pip;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    playReady(kMedia);
    manager->applyClipping(std::make_shared<Clipping>(std::nullopt, 1, 3, true));
    c.cast();
    seekAndTick(2);
    log.clear();
    screenOverlay()->replayView.lock()->setHidden(true);
    manager->player->play();
    playFor(2);
    ASSERT_TRUE(pumpMainUntil([&] { return logged(log, "Screen casting in clipping"); }));
    EXPECT_EQ(manager->player->rate(), 1.0F);
    EXPECT_FALSE(replayOffer().replay);
    // Only the ticks before the clip end reached the analytics hook, never
    // those of 3, 3.5 and 4 s.
    EXPECT_LT(lastObserved().seconds(), 3.0);
    manager->player->pause();
    platform::UIScreen::disconnectAll();
    manager->player->setExternalPlaybackActiveForTesting(false);
    orvu::sharedPlayerViewController()->pipController = nullptr;
  }
}

TEST_F(PlaybackPositionTest, ApplyClippingTruncatesRefusesAndNeedsAnItem) {
  auto screen = orvu::sharedPlayerViewController();
  // No item yet: nothing changes.
  manager->applyClipping(std::make_shared<Clipping>(std::nullopt, 1, 3, true));
  EXPECT_FALSE(manager->clippingsConfig);
  EXPECT_FALSE(screen->clipping());
  EXPECT_TRUE(manager->isClippingEnded);

  // An item whose length is not known yet: the screen gets no NaN.
  handOver(asset, /*holdMedia=*/true);
  auto halfSeconds = std::make_shared<Clipping>(std::nullopt, 0, 1, false);
  halfSeconds->setClipStart(CMTime(15, 10));  // 1.5 s
  manager->applyClipping(halfSeconds);
  EXPECT_EQ(screen->videoDuration, 0.0);
  ASSERT_TRUE(manager->clippingsConfig);
  EXPECT_FALSE(manager->clippingsConfig->clipEnd());  // 1 s to 1 s is no window
  EXPECT_TRUE(logged(log, "Invalid clip time"));
  EXPECT_EQ(screen->clipping(), halfSeconds);
  EXPECT_FALSE(manager->isClippingEnded);

  playReady(kMedia);
  auto odd = std::make_shared<Clipping>(std::nullopt, 0, 9, true);
  odd->setClipStart(CMTime(29, 10));  // 2.9 s becomes 2 s
  manager->applyClipping(odd);
  EXPECT_EQ(screen->videoDuration, 10.0);
  EXPECT_EQ(manager->clippingsConfig->clipStart(), CMTime(20, 10));
  EXPECT_EQ(manager->clippingsConfig->clipEnd(), CMTime(90, 10));
  EXPECT_EQ(manager->clippingsConfig->clipStart()->timescale, 10);
  EXPECT_EQ(manager->clippingsConfig->clipped(), true);

  // Times without whole seconds make no window.
  auto endless = std::make_shared<Clipping>(std::nullopt, 0, 9, false);
  endless->setClipStart(CMTime::positiveInfinity());
  manager->applyClipping(endless);
  EXPECT_FALSE(manager->clippingsConfig->clipStart());
}

class StartPositionTest : public PlaybackPositionTest {
 protected:
  StartPositionTest() {
    orvu::Meta_PlayerConfigOptions config;
    config.mut().enableAutoResumeLocal = true;
    asset->setPlayerConfig(config);
    asset->setDuration(10);
  }
};

TEST_F(StartPositionTest, OrdinaryLoadStartsAtTheResumePositionAndAllowsExternalPlayback) {
  manager->player->setAllowsExternalPlayback(false);
  asset->setPlaybackResumeTime(CMTime(7, 1));
  playReady(kMedia);
  EXPECT_DOUBLE_EQ(now(), 7.0);
  EXPECT_TRUE(manager->player->allowsExternalPlayback());
}

TEST_F(StartPositionTest, ClipStartNeedsThePresentedScreen) {
  asset->setPlaybackResumeTime(CMTime(7, 1));
  auto screen = orvu::sharedPlayerViewController();

  // Not presented: the window is dropped.
  handOver(asset, false, kMaster, kMedia);
  manager->applyClipping(std::make_shared<Clipping>(std::nullopt, 3, 6, true));
  ASSERT_TRUE(pumpMainUntil([&] { return host->count("ready") == 1; }));
  pumpMain();
  EXPECT_FALSE(manager->clippingsConfig);
  EXPECT_FALSE(screen->clipping());
  EXPECT_TRUE(logged(log, "Clipping not set because of not using player UI"));
  EXPECT_FALSE(manager->player->allowsExternalPlayback());
  EXPECT_DOUBLE_EQ(now(), 0.0);

  // Presented: playback starts at the clip start, not at the resume position.
  auto parent = std::make_shared<platform::UIViewController>();
  parent->addChild(screen);
  handOver(asset, false, kMaster, kMedia);
  manager->applyClipping(std::make_shared<Clipping>(std::nullopt, 3, 6, true));
  ASSERT_TRUE(pumpMainUntil([&] { return std::abs(now() - 3.0) < 1e-9; }));
  EXPECT_TRUE(manager->clippingsConfig);
  EXPECT_FALSE(manager->player->allowsExternalPlayback());
}

TEST_F(PlaybackPositionTest, QualitySwitchContinuesAtTheSameTime) {
  playReady();
  manager->player->play();
  playFor(4);
  ASSERT_DOUBLE_EQ(now(), 4.0);
  auto before = manager->playerItem();

  asset->setIsQualityChanged(true);
  handOver(asset, false, kMaster, kHourMedia);
  ASSERT_NE(manager->playerItem(), before);
  ASSERT_TRUE(pumpMainUntil([&] { return host->count("quality auto") == 1; }));
  ASSERT_TRUE(pumpMainUntil([&] { return std::abs(now() - 4.0) < 1e-9; }));
  // And plays on from there, once the new item runs at the player's rate.
  auto item = manager->playerItem();
  ASSERT_TRUE(pumpMainUntil([&] { return item->timebaseRate() == 1.0; }));
  playFor(1);
  EXPECT_DOUBLE_EQ(now(), 5.0);
}

}  // namespace
