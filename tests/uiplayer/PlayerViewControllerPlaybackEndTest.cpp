/*
 * Checks what the screen does when an item finishes, whether the player reports the end itself or
 * a stall just past the duration is taken for it. Both paths tell the host and show the replay
 * view. The controls and the time-control observation come back only after delays, so tests
 * advance a manual clock to just before and then onto the due time, and pump the main queue for
 * the work that lands there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/uiplayer/ObservedScreenFixture.hpp"

namespace orvu::screentest {
namespace {

bool shown(const std::weak_ptr<platform::UIView>& view) {
  return !view.lock()->isHidden();
}

TEST(PlayerViewControllerPlaybackEnd, TheEndOfTheItemShowsTheReplayViewAtZero) {
  ObservedScreen f;
  f.attach(f.makeItem());
  f.waitReady();
  ASSERT_EQ(f.player->rate(), 1.0f);
  // At rate 1.0 this carries playback past the end of the item. The host hears of it through the
  // main queue, hence the pump.
  f.clock.advance(10.5);
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return !f.host->ends.empty(); }));
  EXPECT_EQ(f.host->ends, std::vector<std::string>{"video-1"});
  auto seeks = f.player->seekRequestsForTesting();
  ASSERT_FALSE(seeks.empty());
  EXPECT_EQ(seeks.back().time, platform::CMTime::zero());
  EXPECT_TRUE(shown(f.screen->playerControl->replayView));
  EXPECT_FALSE(shown(f.screen->playerControl->continueButtonView));
  EXPECT_EQ(f.player->rate(), 0.0f);
  EXPECT_FALSE(f.playSelected());
}

TEST(PlayerViewControllerPlaybackEnd, TheControlsComeBackHalfASecondLater) {
  for (bool playEnabled : {true, false}) {
    SCOPED_TRACE(playEnabled ? "play button enabled" : "play button disabled");
    ObservedScreen f;
    auto overlay = f.screen->playerControl;
    overlay->isPlayButtonEnabled = playEnabled;
    // Loading shows the indicator and hides the play button, so both have to change when the delay
    // ends.
    overlay->setLoading(true);
    f.screen->playerItemDidPlayToEndTime();
    EXPECT_EQ(f.host->ends, std::vector<std::string>{"video-1"});
    f.clock.advance(0.4);
    drainTwoTurns();
    EXPECT_TRUE(shown(overlay->loadingIndicator));
    EXPECT_FALSE(shown(overlay->playBtn));
    f.clock.advance(0.1);
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return !shown(overlay->loadingIndicator); }));
    EXPECT_EQ(shown(overlay->playBtn), playEnabled);
  }
}

// Ends playback only when the time is past the duration by at most 0.5 s and the item is not
// likely to keep up: 10.5 of 10.0 counts, 10.0 and 10.6 do not.
TEST(PlayerViewControllerPlaybackEnd, AStallJustPastTheEndEndsPlayback) {
  struct Case {
    const char* what;
    double currentTime;
    bool likely;
    bool ends;
  };
  const Case cases[] = {
      {"at the duration", 10.0, false, false},
      {"0.4 s past", 10.4, false, true},
      {"0.5 s past", 10.5, false, true},
      {"0.6 s past", 10.6, false, false},
      {"0.4 s past, likely to keep up", 10.4, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ObservedScreen f;
    f.attach(f.makeItem());
    f.waitReady();
    // A reference to the screen's own field, so later checks also see an observation that has been
    // replaced.
    auto& observation = f.screen->playerTimeStatusObserver;
    ASSERT_TRUE(observation && observation->isValid());

    f.screen->checkStallAtEnd(c.currentTime, 10.0, c.likely);
    EXPECT_EQ(f.host->ends.size(), c.ends ? 1u : 0u);
    EXPECT_EQ(shown(f.screen->playerControl->replayView), c.ends);
    EXPECT_EQ(observation->isValid(), !c.ends);
    // The time-control observation returns 1.0 s later.
    f.clock.advance(0.9);
    drainTwoTurns();
    EXPECT_EQ(observation->isValid(), !c.ends);
    f.clock.advance(0.1);
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return observation->isValid(); }));
  }
}

}  // namespace
}  // namespace orvu::screentest
