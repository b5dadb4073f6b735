/*
 * Tests the overlay's time display and seek bar: the timer text, the label built from it, the
 * slider's range and value, and the place of the scrubbing preview. Values go in through the
 * overlay's update methods, through a simulated drag or through the slider's callbacks, and the
 * results are read from the outlets. The preview's expected places share one geometry: the thumb
 * lies at the value's share of the slider's width of 368, and the centre is kept between 44 and
 * 324.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/UIPlayer/PlayerControlsView.hpp"
#include "Platform/UIKit/UIPanGestureRecognizer.hpp"
#include "Platform/UIKit/UIViewAnimation.hpp"
#include "tests/support/ManualClock.hpp"
#include "tests/uiplayer/PlayerControlsViewFixture.hpp"

namespace orvu {
namespace {

// Values without a finite form, used to check that they end in a defined text, range or position.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinityf = std::numeric_limits<float>::infinity();

// Minutes and seconds without an hour field; halves round away from zero;
// values with no integer form read as nothing played, huge ones are clamped.
TEST(PlayerControlsViewTimerText, Table) {
  struct Case {
    double seconds;
    std::string text;
  };
  // Minutes and seconds both carry the sign: -90 is -1 minute and -30 seconds, and -0.5 rounds to
  // -1, which gives "00:-1". The huge values are clamped to the 64-bit range. 1e300 becomes
  // 9223372036854774784, the largest double below 2^63, and that is 153722867280912913 minutes and
  // 4 seconds. -1e300 becomes -2^63, whose remainder is -8.
  const Case cases[] = {
      {0, "00:00"},
      {0.4, "00:00"},
      {0.5, "00:01"},
      {59.5, "01:00"},
      {3'725, "62:05"},
      {6'000, "100:00"},
      {-0.5, "00:-1"},
      {-90, "-1:-30"},
      {std::numeric_limits<double>::quiet_NaN(), "00:00"},
      {kInfinity, "00:00"},
      {-kInfinity, "00:00"},
      {1e300, "153722867280912913:04"},
      {-1e300, "-153722867280912930:-8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlayerControlsView::timerText(c.seconds), c.text) << c.seconds;
  }
}

// The label reads the current text, then " / " and the total (the clip's
// length when clipped); without any text it keeps what it showed.
TEST(PlayerControlsViewTimerText, LabelTable) {
  // The window's two ends are in seconds; `clipped` says whether the window is enforced.
  struct Clip {
    std::uint64_t start, end;
    bool clipped;
  };
  struct Case {
    const char* name;
    std::optional<std::string> current, total;
    std::optional<Clip> clip;
    std::string label;
  };
  const std::optional<std::string> none;
  // A window from 30 to 95 lasts 65 seconds and reads "01:05". It replaces a total that was given,
  // even "99:99", but does not supply one that is missing or empty. A window that is not enforced,
  // or whose start lies after its end, leaves the given total in place.
  const Case cases[] = {
      {"both", "00:10", "10:00", std::nullopt, "00:10 / 10:00"},
      {"no current text", none, "10:00", std::nullopt, " / 10:00"},
      {"empty current text", "", "10:00", std::nullopt, " / 10:00"},
      {"no total", "00:10", none, std::nullopt, "00:10"},
      {"empty total", "00:10", "", std::nullopt, "00:10"},
      {"nothing", none, none, std::nullopt, "earlier"},
      {"only empty texts", "", "", Clip{30, 95, true}, "earlier"},
      {"clipped window", "00:10", "99:99", Clip{30, 95, true}, "00:10 / 01:05"},
      {"clipped window, no current text", none, "10:00", Clip{30, 95, true}, " / 01:05"},
      {"clipped window, no total", "00:10", none, Clip{30, 95, true}, "00:10"},
      {"window not enforced", "00:10", "10:00", Clip{30, 95, false}, "00:10 / 10:00"},
      {"refused window", "00:10", "10:00", Clip{95, 30, true}, "00:10 / 10:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto overlay = controlstest::makeOverlay();
    // A marker text, so that a label left alone can be told from one that was emptied.
    overlay->timerLabel.lock()->setText("earlier");
    // Stays null for rows without a window, so those rows also cover an update with no clipping at
    // all.
    std::shared_ptr<Clipping> clipping;
    if (c.clip) {
      clipping = std::make_shared<Clipping>(std::nullopt, c.clip->start, c.clip->end,
                                            c.clip->clipped, [](std::string_view) {});
    }
    overlay->updateTimerText(c.current, c.total, clipping);
    EXPECT_EQ(overlay->timerLabel.lock()->text(), c.label);
  }
}

// Progress: the range follows a given total (NaN resets it to 0, infinity
// stays), the slider takes touches only past 0, and the preview follows
// the thumb. Overlay 400 wide, slider 368 wide with a leading inset of 16,
// preview 120 wide.
TEST(PlayerControlsViewProgress, Table) {
  struct Update {
    float current;
    std::optional<float> total;
  };
  // Only the state after the last update is checked; earlier updates set up the range that the
  // last one meets.
  struct Case {
    const char* name;
    std::vector<Update> updates;
    double minimum, maximum, value;
    bool touches;
    double previewCentre;
  };
  // 450 of 600 is three quarters of 368, so the preview sits at 276, while 30 of 600 puts the
  // thumb at 18.4 and the preview at its left limit of 44. Touches follow the current time passed
  // in, not the slider's value: with a NaN or zero total the value is held at 0, yet a current
  // time of 30 still turns touches on. With an infinite total the share is 0, which again gives
  // 44.
  const Case cases[] = {
      {"at the start", {{0, 600}}, 0, 600, 0, false, 44},
      {"half way", {{0, 600}, {300, 600}}, 0, 600, 300, true, 184},
      {"at the end", {{600, 600}}, 0, 600, 600, true, 324},
      {"no total keeps the range", {{0, 600}, {30, std::nullopt}}, 0, 600, 30, true, 44},
      {"no total, the range so far", {{0, 600}, {450, std::nullopt}}, 0, 600, 450, true, 276},
      {"past the end", {{700, 600}}, 0, 600, 600, true, 324},
      {"NaN total", {{0, 600}, {30, kNaNf}}, 0, 0, 0, true, 44},
      {"infinite total", {{30, kInfinityf}}, 0, kInfinity, 30, true, 44},
      {"zero total", {{30, 0}}, 0, 0, 0, true, 44},
  };
  testsupport::ManualClock clock;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto overlay = controlstest::makeOverlay();
    overlay->setupSeekSlider();
    for (const auto& update : c.updates) overlay->updateProgress(update.current, update.total);
    auto slider = overlay->seekSlider.lock();
    EXPECT_EQ(slider->minimumValue(), c.minimum);
    EXPECT_EQ(slider->maximumValue(), c.maximum);
    EXPECT_EQ(slider->value(), c.value);
    EXPECT_EQ(slider->isUserInteractionEnabled(), c.touches);
    EXPECT_DOUBLE_EQ(overlay->scrubbingPlayerViewCenterConstraint.lock()->constant(),
                     c.previewCentre);
    // The animation log is shared, so its last entry is read straight after the updates, before
    // anything else can animate.
    const auto& last = platform::UIViewAnimation::log().back();
    EXPECT_EQ(last.duration, 0.4);
    EXPECT_EQ(last.delay, 0.1);
    EXPECT_EQ(last.options, platform::UIViewAnimationOptionCurveLinear);
  }
}

// While the finger holds the thumb, updates move only the preview.
TEST(PlayerControlsViewProgress, UpdatesDuringADragMoveOnlyThePreview) {
  testsupport::ManualClock clock;
  auto overlay = controlstest::makeOverlay();
  auto delegate = std::make_shared<controlstest::RecordingControlsDelegate>();
  overlay->setDelegate(delegate);
  overlay->setupSeekSlider();
  overlay->updateProgress(10, 600);
  // The controls start hidden, so they are shown before the finger goes down on the slider.
  overlay->controlsContainerView.lock()->setHidden(false);
  auto slider = overlay->seekSlider.lock();
  std::shared_ptr<platform::UIPanGestureRecognizer> pan;
  // The slider's pan recogniser is found by its type among the others attached to it.
  for (const auto& recognizer : slider->gestureRecognizers()) {
    if (auto found = std::dynamic_pointer_cast<platform::UIPanGestureRecognizer>(recognizer)) {
      pan = found;
    }
  }
  ASSERT_TRUE(pan);
  // The finger lands at 92 of 368, a quarter of the width, so the value becomes 150 of 600. The
  // preview's centre is 92 too, as that lies between the limits.
  ASSERT_TRUE(pan->fire(platform::UIGestureRecognizer::State::began, {92, 10}, {0, 0}));
  ASSERT_TRUE(slider->isInteracting());
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"beginScrubbing", "scrub 150 600"}));
  EXPECT_DOUBLE_EQ(overlay->scrubbingPlayerViewCenterConstraint.lock()->constant(), 92);

  // Outside a drag this update would set the range to 900, the value to 0 and touches off. Here
  // all three keep their state, and the preview alone goes to 44, the place for a time of 0.
  overlay->updateProgress(0, 900);
  EXPECT_EQ(slider->maximumValue(), 600);
  EXPECT_EQ(slider->value(), 150);
  EXPECT_TRUE(slider->isUserInteractionEnabled());
  EXPECT_DOUBLE_EQ(overlay->scrubbingPlayerViewCenterConstraint.lock()->constant(), 44);

  // The end of the drag reports the range the drag began with, so the total of 900 never reaches
  // the delegate.
  ASSERT_TRUE(pan->fire(platform::UIGestureRecognizer::State::ended, {92, 10}, {0, 0}));
  EXPECT_EQ(delegate->calls.back(), "endScrubbing 150 600");
}

// The preview's centre: touching the left edge, over the thumb, touching
// the right edge; a centre that is no normal number puts it at W - h.
TEST(PlayerControlsViewProgress, PreviewPlacementTable) {
  // `thumbX` is measured from the slider's leading edge and `leading` is the slider's inset in the
  // overlay.
  struct Case {
    const char* name;
    double thumbX, leading, centre;
  };
  // Half the preview's width, h, is 60. With an inset of 16 the left limit is 60 - 16 = 44 and the
  // right one 400 - 60 - 16 = 324. The left limit applies up to and including a thumb at 60, so 60
  // gives 44 and 60.5 gives 60.5. In the last two rows the chosen limit comes out as 0, which is
  // not a normal floating-point number, so the centre is 400 - 60 = 340.
  const Case cases[] = {
      {"left edge", 0, 16, 44},
      {"left edge, thumb at h", 60, 16, 44},
      {"over the thumb", 60.5, 16, 60.5},
      {"over the thumb, short of the right edge", 323.5, 16, 323.5},
      {"right edge", 324, 16, 324},
      {"past the right edge", 1000, 16, 324},
      {"NaN thumb", std::numeric_limits<double>::quiet_NaN(), 16, 44},
      {"infinite thumb", kInfinity, 16, 324},
      {"left edge at exactly 0", 0, 60, 340},
      {"right edge at exactly 0", 0, 340, 340},
  };
  testsupport::ManualClock clock;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto overlay = controlstest::makeOverlay();
    overlay->sliderLeadingConstraint.lock()->setConstant(c.leading);
    overlay->positionScrubbingPreview(c.thumbX);
    EXPECT_DOUBLE_EQ(overlay->scrubbingPlayerViewCenterConstraint.lock()->constant(), c.centre);
  }
}

// The slider's answers place the preview by the value's share of the range
// and pass value and maximum on; without a delegate only the preview moves.
TEST(PlayerControlsViewProgress, SliderAnswers) {
  testsupport::ManualClock clock;
  struct Case {
    const char* name;
    double minimum, maximum, value;
    double centre;
    std::vector<std::string> calls;
  };
  // The share counts from the minimum: 150 between 100 and 200 is one half, so the centre is 184
  // as for 300 of 600. A range without length has no share to compute and must give the left
  // limit, 44.
  const Case cases[] = {
      {"half way", 0, 600, 300, 184, {"beginScrubbing", "scrub 300 600", "endScrubbing 300 600"}},
      {"from a minimum",
       100,
       200,
       150,
       184,
       {"beginScrubbing", "scrub 150 200", "endScrubbing 150 200"}},
      {"empty range", 5, 5, 5, 44, {"beginScrubbing", "scrub 5 5", "endScrubbing 5 5"}},
  };
  for (const bool withDelegate : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (withDelegate ? "" : ", no delegate"));
      auto overlay = controlstest::makeOverlay();
      auto delegate = std::make_shared<controlstest::RecordingControlsDelegate>();
      if (withDelegate) overlay->setDelegate(delegate);
      auto slider = overlay->seekSlider.lock();
      slider->setMinimumValue(c.minimum);
      slider->setMaximumValue(c.maximum);
      // The reference outlives the temporary pointer it was taken from, so it is valid only as
      // long as the overlay keeps the constraint.
      auto& constant = *overlay->scrubbingPlayerViewCenterConstraint.lock();
      // No row expects 1, so putting it back before each callback proves that each one moves the
      // preview itself.
      constant.setConstant(1);
      // The value is passed as an argument and not set on the slider, so the callbacks have to
      // work from what they are given.
      overlay->sliderDidBeginScrubbing(*slider, c.value);
      EXPECT_DOUBLE_EQ(constant.constant(), c.centre);
      constant.setConstant(1);
      overlay->sliderDidChangeValue(*slider, c.value);
      EXPECT_DOUBLE_EQ(constant.constant(), c.centre);
      constant.setConstant(1);
      overlay->sliderDidEndScrubbing(*slider, c.value);
      EXPECT_DOUBLE_EQ(constant.constant(), c.centre);
      EXPECT_EQ(delegate->calls, withDelegate ? c.calls : std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace orvu
