#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/uiplayer/ControlAnswersFixture.hpp"

namespace orvu::screentest {
namespace {

using platform::CMTime;
using State = platform::UIGestureRecognizer::State;

// The end of a drag seeks with unlimited tolerance, plays the scrubbing
// player and reports the target; inside a clipped window the slider's value
// counts from the clip start. The playback manager keeps its window.
TEST(PlayerViewControllerScrubbing, TheEndOfADragSeeksAndReports) {
  struct Case {
    const char* what;
    std::optional<std::pair<std::uint64_t, bool>> windowFrom10To30;
    double maximum, value;
    double target;
    const char* callback;
  };
  const Case cases[] = {
      {"clipped window", std::pair{30u, true}, 20, 12, 22, "seek video-1 22"},
      {"unclipped window, past its end", std::pair{30u, false}, 100, 50, 50, "seek video-1 50"},
      {"unclipped window, inside", std::pair{30u, false}, 100, 20, 20, "seek video-1 20"},
      {"no window", {}, 100, 12, 12, "seek video-1 12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerScreen f;
    f.moveTo(15);
    std::shared_ptr<Clipping> window;
    if (c.windowFrom10To30) {
      window = f.clip(10, c.windowFrom10To30->first, c.windowFrom10To30->second);
    }
    auto slider = f.overlay().seekSlider.lock();
    slider->setMinimumValue(0);
    slider->setMaximumValue(c.maximum);
    f.forgetSeeks();

    drag(f.overlay(), c.value);

    auto seeks = f.newSeeks();
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_NEAR(seeks[0].time.seconds(), c.target, 1e-3);
    EXPECT_EQ(seeks[0].toleranceBefore, CMTime::positiveInfinity());
    EXPECT_EQ(f.answers->calls, std::vector<std::string>{c.callback});
    EXPECT_EQ(f.player->rate(), 0.0f) << "paused until the seek completes";
    EXPECT_EQ(f.screen->scrubbingPlayer()->rate(), 1.0f);
    EXPECT_EQ(AssetPlaybackManager::shared()->clippingsConfig, window);
  }
}

// The beginning of a drag pauses; its moves keep the controls shown without
// arming a hide and show the dragged time.
TEST(PlayerViewControllerScrubbing, MovesKeepTheControls) {
  AnswerScreen f;
  f.player->setRate(1);
  auto slider = f.overlay().seekSlider.lock();
  slider->setMinimumValue(0);
  slider->setMaximumValue(100);

  scrub(f.overlay(), State::began, 40);
  EXPECT_EQ(f.player->rate(), 0.0f);
  EXPECT_TRUE(f.controlsShown());
  // A hide armed before still fires; the next move of the held finger shows
  // the controls again, and they stay.
  f.clock.advance(2.5);
  drainTwoTurns();
  f.overlay().sliderDidChangeValue(*slider, 60);
  EXPECT_TRUE(f.controlsShown());
  EXPECT_EQ(f.timerText(), timeText(60, false) + " / " + timeText(100, false));
  f.clock.advance(10);
  drainTwoTurns();
  EXPECT_TRUE(f.controlsShown());
}

// The scrubbing preview shows during a drag only when the overlay enables it.
TEST(PlayerViewControllerScrubbing, ThePreviewShowsWhileScrubbingWhenEnabled) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    AnswerScreen f;
    f.overlay().isScrubbingViewEnabled = enabled;
    auto preview = f.overlay().scrubbingPlayerView.lock();
    auto slider = f.overlay().seekSlider.lock();
    slider->setMaximumValue(100);
    scrub(f.overlay(), State::began, 40);
    EXPECT_EQ(preview->isHidden(), !enabled);
    scrub(f.overlay(), State::changed, 50);
    EXPECT_EQ(preview->isHidden(), !enabled);
    scrub(f.overlay(), State::ended, 50);
    EXPECT_TRUE(preview->isHidden());
  }
}

}  // namespace
}  // namespace orvu::screentest
