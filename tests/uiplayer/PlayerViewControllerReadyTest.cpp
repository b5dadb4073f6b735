/*
 * Checks what the screen does once its player item is ready to play: start both players at the
 * selected speed, show the controls, begin observing time and fit the slider to the duration or
 * the clip. Tests usually set the speeds, hand over an item, call waitReady() and then look at the
 * player, the overlay and the host. They vary when readiness arrives: before the item is observed,
 * before the screen is shown, or from another thread. GatedLoader holds an item back so that a
 * test can choose that moment.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Core/OrvuErrorDefined.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "Platform/SpriteKit/SKView.hpp"
#include "Platform/UIKit/MainThreadChecker.hpp"
#include "tests/uiplayer/ObservedScreenFixture.hpp"

namespace orvu::screentest {
namespace {

using platform::AVPlayerItem;
using platform::CMTime;

// The second row, 1.5, is the selected one. It has to reach the player, the scrubbing player, the
// host and the speed remembered by the asset list manager.
TEST(PlayerViewControllerReady, AutoplaysAtTheSelectedSpeedOnBothPlayers) {
  ObservedScreen f;
  f.setSpeeds({1.0f, 1.5f, 2.0f}, 1);
  f.attach(f.makeItem());
  f.waitReady();
  EXPECT_EQ(f.player->rate(), 1.5f);
  EXPECT_EQ(f.screen->scrubbingPlayer()->rate(), 1.5f);
  EXPECT_TRUE(f.playSelected());
  EXPECT_EQ(f.selectedRates(), std::vector<float>{1.5f});
  // Fatal, because back() on an empty vector is undefined.
  ASSERT_FALSE(f.host->rates.empty());
  EXPECT_EQ(f.host->rates.back(), 1.5f);
  auto remembered = AssetListManager::shared()->getConservedSpeed();
  ASSERT_TRUE(remembered);
  EXPECT_EQ(remembered->rate(), 1.5f);
  EXPECT_TRUE(f.controlsShown());
  EXPECT_TRUE(f.screen->playerObserver);
}

// With autoplay off a ready item stays paused, except after a quality change, where playback goes
// on at the selected 1.5. An unset quality flag counts as false.
TEST(PlayerViewControllerReady, AutoplayOffPausesUnlessTheQualityChanged) {
  struct Case {
    const char* what;
    std::optional<bool> qualityChanged;
    float rate;
  };
  const Case cases[] = {
      {"first playback", false, 0.0f},
      {"no quality flag", std::nullopt, 0.0f},
      {"after a quality change", true, 1.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A process-wide setting, so each pass turns it on again at its end for whatever runs next.
    Lumeno::setEnableAutoPlay(false);
    ObservedScreen f;
    f.asset->setIsQualityChanged(c.qualityChanged);
    f.setSpeeds({1.0f, 1.5f}, 1);
    f.attach(f.makeItem());
    f.waitReady();
    EXPECT_EQ(f.player->rate(), c.rate);
    EXPECT_EQ(f.playSelected(), c.rate > 0);
    // Shown, and hidden by themselves 2.0 s later.
    EXPECT_TRUE(f.controlsShown());
    // Just short of the two seconds, so the controls must still be there; the next 0.1 s makes the
    // hide due.
    f.clock.advance(1.9);
    EXPECT_TRUE(f.controlsShown());
    f.clock.advance(0.1);
    // Time keeps moving by 0.1 s with each poll, so hiding can finish even if part of it starts
    // only when the main queue runs.
    EXPECT_TRUE(testsupport::pumpMainUntil([&] {
      f.clock.advance(0.1);
      return !f.controlsShown();
    }));
    Lumeno::setEnableAutoPlay(true);
  }
}

// The item is already ready while the screen is not presented. The test never registers the item's
// observers itself, so presenting must pick up the current item and still autoplay.
TEST(PlayerViewControllerReady, HostPlaysBeforePresentingTheScreen) {
  ObservedScreen f(false);
  f.setSpeeds({1.0f, 1.5f}, 1);
  auto item = f.makeItem();
  f.player->replaceCurrentItem(item);
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return ObservedScreen::isReady(item); }));
  presentScreen(f.key, f.screen);
  f.waitReady();
  EXPECT_EQ(f.player->rate(), 1.5f);
  EXPECT_TRUE(f.screen->playerObserver);
}

// The item goes straight to the player and is observed only after it is ready, so no later status
// change will arrive to trigger the handling.
TEST(PlayerViewControllerReady, AnItemReadyBeforeItsObservationIsHandledOnce) {
  ObservedScreen f;
  auto item = f.makeItem();
  f.player->replaceCurrentItem(item);
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return ObservedScreen::isReady(item); }));
  f.screen->addPlayerItemObservers(item);
  f.waitReady();
  EXPECT_EQ(f.player->rate(), 1.0f);
  EXPECT_TRUE(f.screen->playerObserver);

  // Observed again: no second autoplay.
  f.player->pause();
  // The player was just paused, so handling the same item a second time would show as a rate of
  // 1.0.
  f.screen->addPlayerItemObservers(item);
  // There is no event to wait for when nothing should happen; the drained turns give wrongly
  // queued work the chance to run before the rate is read.
  drainTwoTurns();
  drainTwoTurns();
  EXPECT_EQ(f.player->rate(), 0.0f);
}

// The status changes on a thread of the test's own, yet the overlay may only be touched on the
// main thread. The checker's handler collects the members used elsewhere, and the list must stay
// empty.
TEST(PlayerViewControllerReady, AStatusChangeFromAnotherThreadIsHandledOnMain) {
  std::mutex mutex;
  std::vector<std::string> offMain;
  platform::MainThreadChecker::setViolationHandler([&](const std::string& member) {
    // The handler runs on whichever thread broke the rule, so the list needs a lock.
    std::lock_guard lock(mutex);
    offMain.push_back(member);
  });
  ObservedScreen f;
  auto gate = std::make_shared<GatedLoader>();
  auto item = f.makeItem(testsupport::kMedia, gate);
  // Written on the thread that changes the status and read on the main one, hence atomic.
  std::atomic<bool> readyOffMain{false};
  auto watch = item->observeStatus({.newValue = true}, [&](const auto& change) {
    if (change.newValue == AVPlayerItem::Status::readyToPlay)
      readyOffMain = !platform::DispatchQueue::isMainThread();
  });
  f.attach(item);
  // The screen must be observing before the gate opens. Otherwise the item could be ready first,
  // and the change would not travel through the observer.
  ASSERT_TRUE(testsupport::pumpMainUntil([&] {
    return gate->holds() && f.screen->playerTimeStatusObserver &&
           f.screen->playerTimeStatusObserver->isValid();
  }));
  std::thread([&] { gate->release(); }).join();
  f.waitReady();
  // Confirms the premise: without a change off the main thread the empty list below would prove
  // nothing.
  EXPECT_TRUE(readyOffMain);
  EXPECT_EQ(f.player->rate(), 1.0f);
  std::lock_guard lock(mutex);
  EXPECT_EQ(offMain, std::vector<std::string>{});
}

// Without a finite duration the error message appears and no time observer is installed, but
// playback starts all the same.
TEST(PlayerViewControllerReady, AnIndefiniteDurationShowsTheErrorAndStillAutoplays) {
  ObservedScreen f;
  auto item = f.makeItem();
  f.player->replaceCurrentItem(item);
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return ObservedScreen::isReady(item); }));
  // Changed after the item is ready and before it is observed, so the handling meets an indefinite
  // duration on a ready item.
  item->asset()->setDuration(CMTime::indefinite());
  f.screen->addPlayerItemObservers(item);
  f.waitReady();
  OrvuErrorDefined error = OrvuErrorDefined::mediaPlaybackError;
  EXPECT_EQ(f.screen->playerControl->errorMessagelbl.lock()->text(),
            "Error 3519: " + error.errorDescription());
  EXPECT_FALSE(f.screen->playerControl->errorMessageView.lock()->isHidden());
  EXPECT_FALSE(f.screen->playerObserver);
  EXPECT_EQ(f.player->rate(), 1.0f);
  EXPECT_TRUE(f.playSelected());
}

// The host gets the item's own time, while the slider and the timer count from the clip's start.
TEST(PlayerViewControllerReady, AClippedWindowCountsFromItsStart) {
  ObservedScreen f;
  auto clipping = std::make_shared<Clipping>(std::nullopt, 30, 90, true);
  f.screen->setClipping(clipping);
  f.asset->setIsQualityChanged(false);
  // Chapters go by the item's time, not the window's.
  f.screen->chaptersViewModel = std::make_shared<ChaptersViewModel>(
      std::vector<Chapter>{{"a", "A", 0, {}, {}}, {"b", "B", 40, {}, {}}, {"c", "C", 50, {}, {}}},
      std::weak_ptr<ChaptersViewModelDelegate>());
  auto item = f.makeItem(kHundredSeconds);
  item->setPreferredForwardBufferDuration(100);
  f.player->replaceCurrentItem(item);
  // Playback starts at the clip's start, so the 15 s below end at 45 s of the item.
  f.player->seek(CMTime(30, 1));
  f.screen->addPlayerItemObservers(item);
  f.waitReady();
  ASSERT_TRUE(clipping->clipStart());
  EXPECT_EQ(clipping->clipStart()->seconds(), 30.0);
  EXPECT_EQ(clipping->clipStart()->timescale, 10);

  f.clock.advance(15);
  ASSERT_TRUE(testsupport::pumpMainUntil(
      [&] { return !f.host->positions.empty() && f.host->positions.back() >= 45.0 - 1e-9; }));
  EXPECT_NEAR(f.host->positions.back(), 45.0, 1e-9);
  // Item time 45 less the start 30 gives 15, and the window from 30 to 90 gives a maximum of 60,
  // hence "00:15 / 01:00". The chapter is B because 45 lies between 40 and 50; looked up by the
  // window's 15 it would be A.
  auto slider = f.screen->playerControl->seekSlider.lock();
  EXPECT_NEAR(slider->value(), 15.0, 1e-4);
  EXPECT_NEAR(slider->maximumValue(), 60.0, 1e-4);
  EXPECT_EQ(f.timerText(), "00:15 / 01:00");
  EXPECT_EQ(f.screen->playerControl->chaptersLabelBtn.lock()->title(platform::UIControlStateNormal),
            " \u2022B");
}

// A host that starts a video, reads the screen's view (to lay it out in its
// own) and shows the screen only after the item became ready sees what a
// host that shows the screen at once sees.
class PlayerViewControllerReadyBeforeShown : public testing::TestWithParam<bool> {};

// Shows the screen while `gate` holds the item back, or (`viewFirst`) reads
// its view then and shows it once the item is ready.
void showAroundReady(ObservedScreen& f, GatedLoader& gate, bool viewFirst) {
  // Reading the view loads it without showing the screen.
  if (viewFirst) {
    EXPECT_TRUE(f.screen->view());
  } else {
    presentScreen(f.key, f.screen);
  }
  // A fatal failure here returns from this helper only, so the callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return gate.holds(); }));
  gate.release();
  f.waitReady();
  if (viewFirst) presentScreen(f.key, f.screen);
}

TEST_P(PlayerViewControllerReadyBeforeShown, TheOverlayGetsTheWaterMarkPlayButtonAndChapters) {
  const bool viewFirst = GetParam();
  ObservedScreen f(false);
  WaterMarkInfo mark;
  mark.text = "mark";
  f.asset->setWaterMarks(std::vector{mark});
  f.asset->setChapters(std::vector<Chapter>{{"a", "A", 0, {}, {}}, {"b", "B", 4, {}, {}}});
  f.asset->setDuration(10);
  auto gate = std::make_shared<GatedLoader>();
  auto item = f.makeItem(testsupport::kMedia, gate);
  f.player->replaceCurrentItem(item);
  f.screen->setup(item, f.player, f.asset, "App", nullptr, nullptr);
  f.setSpeeds({1.0f, 1.5f}, 1);
  // The chapters have to be there before the gate opens, so that readiness finds them in both
  // orders.
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return f.screen->chaptersViewModel != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(showAroundReady(f, *gate, viewFirst));

  std::vector<std::shared_ptr<platform::SKView>> marks;
  // Counts the SpriteKit views among the subviews: loading the view and becoming ready must not
  // install a watermark each.
  for (const auto& subview : f.screen->view()->subviews()) {
    if (auto view = std::dynamic_pointer_cast<platform::SKView>(subview)) marks.push_back(view);
  }
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0]->scene(), f.screen->waterMarkScene);
  EXPECT_EQ(f.player->rate(), 1.5f);
  EXPECT_TRUE(f.playSelected());
  EXPECT_EQ(f.screen->playerControl->playbackRateLabel.lock()->text(),
            PlayerViewController::speedLabelText(f.screen->availablePlaybackSpeeds));
  EXPECT_TRUE(f.screen->playerControl->isChaptersEnabled);
  EXPECT_TRUE(f.screen->playerControl->chaptersLabelBtn.lock()->isEnabled());
  EXPECT_TRUE(f.controlsShown());
  EXPECT_EQ(f.screen->playerControl->seekSlider.lock()->maximumValue(), 10.0f);
  EXPECT_EQ(f.timerText(), "00:00 / 00:10");
}

// A clipped video: the viewer sees the clip window on the slider and
// playback stops at the clip's end, whichever way the host showed the screen.
TEST_P(PlayerViewControllerReadyBeforeShown, AClippedVideoKeepsItsClip) {
  const bool viewFirst = GetParam();
  auto manager = AssetPlaybackManager::shared();
  // The shared screen and the manager's own player, because the clip window lives in the manager
  // and has to match what this screen plays.
  ObservedScreen f(false, sharedPlayerViewController(), manager->player);
  f.asset->setDuration(100);
  auto gate = std::make_shared<GatedLoader>(false, testsupport::kMaster, kHundredSeconds);
  auto item = f.makeItem(kHundredSeconds, gate);
  item->setPreferredForwardBufferDuration(100);
  f.player->replaceCurrentItem(item);
  f.player->seek(CMTime(10, 1));
  // The host's player options: the manager keeps the window, and prepares
  // the screen with it.
  manager->applyClipping(std::make_shared<Clipping>(std::nullopt, 10, 60, true));
  // Taken back from the manager, so the screen is set up with the very object the manager holds;
  // the pointer comparisons below rely on that.
  const auto clipping = manager->clippingsConfig;
  ASSERT_TRUE(clipping);
  f.screen->setup(item, f.player, f.asset, "App", nullptr, clipping);
  ASSERT_NO_FATAL_FAILURE(showAroundReady(f, *gate, viewFirst));

  EXPECT_EQ(f.screen->clipping(), clipping);
  EXPECT_EQ(manager->clippingsConfig, clipping);
  auto slider = f.screen->playerControl->seekSlider.lock();
  // The window from 10 to 60 becomes a slider from 0 to 50.
  EXPECT_EQ(slider->minimumValue(), 0.0f);
  EXPECT_NEAR(slider->maximumValue(), 50.0f, 1e-4);
  // Half-second steps, at most 200 of them or 100 s, about twice what the 50 s clip needs at
  // normal speed. The loop ends early once the player stops.
  for (int step = 0; step < 200 && f.player->rate() != 0.0f; ++step) {
    f.clock.advance(0.5);
    drainTwoTurns();
  }
  EXPECT_EQ(f.player->rate(), 0.0f);
  // The tolerance is one clock step. A player that never started would also have rate 0, but it
  // would still stand at 10.
  EXPECT_NEAR(f.player->currentTime().seconds(), 60.0, 0.5);
}

// Bool() runs each test with false and true; the generator turns the value into a readable name.
INSTANTIATE_TEST_SUITE_P(, PlayerViewControllerReadyBeforeShown, testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "PlayLoadViewThenPresent" : "PlayThenPresent";
                         });

}  // namespace
}  // namespace orvu::screentest
