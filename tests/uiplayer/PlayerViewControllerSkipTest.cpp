/*
 * Taps the skip and play controls of a player screen and compares the seeks, the pending time, the
 * host's callbacks and the slider with expected values. Each case, and each row of a table, builds
 * its own AnswerScreen, brings it to a known state, taps and then reads what changed. The pending
 * time links one tap to the next: it holds the unclamped target of a skip and is the start of the
 * following one. Play and pause are checked apart from that, with the button's own state deciding
 * which of them happens.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/uiplayer/ControlAnswersFixture.hpp"

namespace orvu::screentest {
namespace {

using platform::CMTime;

// Start and end are seconds on the item's own time line. With clipped set, a skip may land from
// start up to, but not including, end, and the slider counts from start: 22 in the window 10 to 30
// shows as 12 of 20. Without it the window blocks nothing and the slider keeps the item's range of
// 0 to 100.
struct Window {
  std::uint64_t start, end;
  bool clipped;
};

// A row without a Config runs on the defaults, under which both directions work in steps of 10 s.
// Hiding the forward control turns off the forward double tap as well as the button.
struct Config {
  bool showForward, showBackward;
  std::uint32_t skipDuration;
};

enum class Tap { forwardButton, backwardButton, forwardTwice, backwardTwice };

void perform(AnswerScreen& f, Tap how) {
  switch (how) {
    case Tap::forwardButton:
      return tap(f.overlay().fwdBtn);
    case Tap::backwardButton:
      return tap(f.overlay().rewindBtn);
    case Tap::forwardTwice:
      // The flag is the direction, true for forward.
      return doubleTap(f.overlay(), true);
    case Tap::backwardTwice:
      return doubleTap(f.overlay(), false);
  }
}

std::string lastCall(const AnswerHost& host) {
  // An empty string stands for a host that was not called, which is what the blocked rows expect.
  return host.calls.empty() ? "" : host.calls.back();
}

// A skip on the 100 s item from `at`: blocked entirely, or a seek with
// unlimited tolerance, the pending time, the callback and the display (the
// slider clamps the value it shows; the time text carries the raw one).
TEST(PlayerViewControllerSkip, SkipTable) {
  // With the default step, a tap at 3 aims at -7: the seek is clamped to 0, but the pending time
  // keeps -7. At 95 the aim is 105 and the seek goes to 100. A pending time, when given, replaces
  // the play position as the start, so 50 leads to 60 although the item stands at 25.
  struct Case {
    const char* what;
    std::optional<Config> config;
    std::optional<Window> window;
    double at;
    std::optional<double> pending;
    Tap how;
    // Expected; no seek and no pending time: nothing happens at all.
    std::optional<double> seek;
    std::optional<double> pendingAfter;
    const char* callback;
    float sliderValue, sliderMaximum;
    // Tells whether the shared manager still holds the window afterwards. An unclipped window is
    // dropped once the target leaves it, as 25 + 10 = 35 leaves 10 to 30, but landing exactly on
    // 30 keeps it. Rows without a window do not read this value.
    bool managerKeepsWindow;
  };
  // clang-format off
  const Case cases[] = {
      {"clipped window, forward exactly to its end", {}, Window{10, 30, true}, 20, {},
       Tap::forwardButton, {}, {}, "", 1, 99, true},
      {"unclipped window, forward exactly to its end", {}, Window{10, 30, false}, 20, {},
       Tap::forwardButton, 30, 30, "forward video-1", 30, 100, true},
      {"clipped window, backward exactly to its start", {}, Window{10, 30, true}, 20, {},
       Tap::backwardButton, 10, 10, "backward video-1", 0, 20, true},
      {"clipped window, forward to its end", {}, Window{10, 30, true}, 25, {},
       Tap::forwardButton, {}, {}, "", 1, 99, true},
      {"clipped window, forward double tap to its end", {}, Window{10, 30, true}, 25, {},
       Tap::forwardTwice, {}, {}, "", 1, 99, true},
      {"clipped window, backward before its start", {}, Window{10, 30, true}, 15, {},
       Tap::backwardButton, {}, {}, "", 1, 99, true},
      {"clipped window, forward inside", {}, Window{10, 30, true}, 12, {},
       Tap::forwardButton, 22, 22, "forward video-1", 12, 20, true},
      {"clipped window, backward inside", {}, Window{10, 30, true}, 25, {},
       Tap::backwardButton, 15, 15, "backward video-1", 5, 20, true},
      {"unclipped window, forward past its end", {}, Window{10, 30, false}, 25, {},
       Tap::forwardButton, 35, 35, "forward video-1", 35, 100, false},
      {"unclipped window, backward before its start", {}, Window{10, 30, false}, 15, {},
       Tap::backwardTwice, 5, 5, "backward video-1", 5, 100, false},
      {"unclipped window, forward inside", {}, Window{10, 40, false}, 25, {},
       Tap::forwardTwice, 35, 35, "forward video-1", 35, 100, true},
      {"no window, backward at 3", {}, {}, 3, {},
       Tap::backwardButton, 0, -7, "backward video-1", 0, 100, false},
      {"no window, forward past the end", {}, {}, 95, {},
       Tap::forwardButton, 100, 105, "forward video-1", 100, 100, false},
      {"pending target as start", {}, {}, 25, 50,
       Tap::forwardButton, 60, 60, "forward video-1", 60, 100, false},
      {"configured step", Config{true, true, 5}, {}, 40, {},
       Tap::backwardButton, 35, 35, "backward video-1", 35, 100, false},
      {"configured step 0", Config{true, true, 0}, {}, 40, {},
       Tap::forwardButton, 40, 40, "forward video-1", 40, 100, false},
      {"forward hidden, button", Config{false, true, 10}, {}, 40, {},
       Tap::forwardButton, {}, {}, "", 1, 99, true},
      {"forward hidden, double tap", Config{false, true, 10}, {}, 40, {},
       Tap::forwardTwice, {}, {}, "", 1, 99, true},
      {"forward hidden, backward allowed", Config{false, true, 10}, {}, 40, {},
       Tap::backwardTwice, 30, 30, "backward video-1", 30, 100, false},
      {"backward hidden", Config{true, false, 10}, {}, 40, {},
       Tap::backwardButton, {}, {}, "", 1, 99, true},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerScreen f;
    if (c.config) {
      Meta_PlayerConfigOptions config;
      config.mut().showForward = c.config->showForward;
      config.mut().showBackward = c.config->showBackward;
      config.mut().skipDuration = c.config->skipDuration;
      f.asset->setPlayerConfig(config);
    }
    f.moveTo(c.at);
    std::shared_ptr<Clipping> window;
    // Stays null for a row without a window, which also switches off the manager check at the end.
    if (c.window) window = f.clip(c.window->start, c.window->end, c.window->clipped);
    // A marker that no skip would show.
    auto slider = f.overlay().seekSlider.lock();
    // Blocked rows expect exactly 1 of 99 afterwards, which proves that the display was not
    // refreshed either.
    slider->setMaximumValue(99);
    slider->setValue(1);
    // Written after the move, so the row alone decides the start of the skip, and an empty value
    // clears the field.
    f.screen->pendingSeekTime = c.pending;
    // Seeks recorded during set-up must not be counted as the tap's.
    f.forgetSeeks();

    perform(f, c.how);

    auto seeks = f.newSeeks();
    if (c.seek) {
      // Has to stop the test on a mismatch, because the next lines index the first seek.
      ASSERT_EQ(seeks.size(), 1u);
      EXPECT_DOUBLE_EQ(seeks[0].time.seconds(), *c.seek);
      EXPECT_EQ(seeks[0].toleranceBefore, CMTime::positiveInfinity());
      EXPECT_EQ(seeks[0].toleranceAfter, CMTime::positiveInfinity());
      EXPECT_EQ(f.player->rate(), 0.0f) << "paused until the seek completes";
    } else {
      EXPECT_TRUE(seeks.empty());
    }
    // An empty pendingAfter means unchanged, so a blocked skip must leave the value set before the
    // tap.
    EXPECT_EQ(f.screen->pendingSeekTime, c.pendingAfter ? c.pendingAfter : c.pending);
    EXPECT_EQ(lastCall(*f.answers), c.callback);
    EXPECT_FLOAT_EQ(slider->value(), c.sliderValue);
    EXPECT_FLOAT_EQ(slider->maximumValue(), c.sliderMaximum);
    if (window) {
      // Compares pointers: an equal window in another object would not count as kept.
      EXPECT_EQ(AssetPlaybackManager::shared()->clippingsConfig == window, c.managerKeepsWindow);
    }
  }
}

// The time text shows the unclamped target until the periodic update.
TEST(PlayerViewControllerSkip, ABackwardSkipBeforeZeroShowsTheNegativeTarget) {
  AnswerScreen f;
  f.moveTo(3);
  tap(f.overlay().rewindBtn);
  // A search limited to position 0 is a prefix test, so whatever follows the current time in the
  // text does not matter.
  EXPECT_EQ(f.timerText().rfind(timeText(-7, false), 0), 0u) << f.timerText();
}

// The second tap starts from the first one's target while its seek runs.
TEST(PlayerViewControllerSkip, TapsBeforeTheSeekCompletesAddUp) {
  AnswerScreen f;
  f.moveTo(25);
  f.forgetSeeks();
  // The targets run 25 + 10 = 35, 35 + 10 = 45, 45 - 10 = 35. If each tap started from the play
  // position instead, they would be 35, 35 and 15.
  tap(f.overlay().fwdBtn);
  doubleTap(f.overlay(), true);
  tap(f.overlay().rewindBtn);
  std::vector<double> targets;
  for (const auto& seek : f.newSeeks()) targets.push_back(seek.time.seconds());
  EXPECT_EQ(targets, (std::vector<double>{35, 45, 35}));
  EXPECT_EQ(f.screen->pendingSeekTime, 35);
}

// Without an item nothing is sought, but the pending time, the callback and
// the display (duration 0) follow the tap.
TEST(PlayerViewControllerSkip, WithoutAnItemOnlyTheSeekIsMissing) {
  AnswerScreen f(false);
  auto slider = f.overlay().seekSlider.lock();
  slider->setMaximumValue(99);
  tap(f.overlay().fwdBtn);
  tap(f.overlay().fwdBtn);
  EXPECT_TRUE(f.newSeeks().empty());
  // The start is 0 without an item, and the second tap builds on the first: 0 + 10 + 10.
  EXPECT_EQ(f.screen->pendingSeekTime, 20);
  EXPECT_EQ(f.answers->calls, (std::vector<std::string>{"forward video-1", "forward video-1"}));
  EXPECT_FLOAT_EQ(slider->maximumValue(), 0);
  EXPECT_EQ(f.timerText().rfind(timeText(20, false), 0), 0u) << f.timerText();
}

// Play and pause follow the tapped button's state, not the player's rate;
// the controls show either way.
TEST(PlayerViewControllerSkip, PlayPauseFollowsTheButton) {
  struct Case {
    const char* what;
    bool selected;
    float playerRate;
    float rateAfter;
    bool selectedAfter;
    const char* callback;
  };
  const Case cases[] = {
      {"selected while playing", true, 1, 0, false, "pause video-1"},
      {"selected while paused", true, 0, 0, false, "pause video-1"},
      {"deselected while paused", false, 0, 1.5, true, "play video-1"},
      {"deselected while playing", false, 1, 1.5, true, "play video-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerScreen f;
    // Index 1 selects 1.5, a rate that no row sets beforehand, so playing at the wrong speed would
    // show.
    f.setSpeeds({1.0f, 1.5f}, 1);
    f.player->setRate(c.playerRate);
    // 2 is neither a row's player rate nor the selected speed, so any write to this player can be
    // told apart.
    f.screen->scrubbingPlayer()->setRate(2);
    auto play = f.overlay().playBtn.lock();
    // Set after the rates, so the button holds the row's value when it is tapped, even where it
    // contradicts the player.
    play->setSelected(c.selected);
    // Hidden first, or the check that the controls show would pass without the tap doing anything.
    f.overlay().setControlsVisible(false, false);
    tap(f.overlay().playBtn);
    EXPECT_EQ(f.player->rate(), c.rateAfter);
    EXPECT_EQ(f.screen->scrubbingPlayer()->rate(), c.selected ? 2.0f : 1.5f)
        << "a pause leaves the scrubbing player";
    EXPECT_EQ(play->isSelected(), c.selectedAfter);
    // Comparing the whole list also catches a callback sent twice.
    EXPECT_EQ(f.answers->calls, std::vector<std::string>{c.callback});
    EXPECT_TRUE(f.controlsShown());
  }
}

}  // namespace
}  // namespace orvu::screentest
