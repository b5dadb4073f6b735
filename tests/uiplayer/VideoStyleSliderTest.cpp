/*
 * Tests a video scrubber slider through its public surface: values and bounds, the mapping of a
 * touch to a value, layout constraints, and the pan and tap gestures. Sliders come from
 * makeSlider, are driven by firing recognizers or by a layout pass, and are judged by their
 * constraints, the thumb's alpha and the calls a delegate recorded. Time is the manual clock's and
 * the delayed end of a tap arrives on the main queue, so the tap test advances the clock and then
 * pumps the queue. The layout direction belongs to the shared application, and makeSlider sets it
 * anew for each slider.
 */
#include "OrvuFramework/UIPlayer/Utils/VideoStyleSlider.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIPanGestureRecognizer.hpp"
#include "Platform/UIKit/UITapGestureRecognizer.hpp"
#include "Platform/UIKit/UIViewAnimation.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"

namespace orvu {
namespace {

using platform::CGRect;
using platform::NSLayoutConstraint;
using platform::UIApplication;
using platform::UISemanticContentAttribute;
using platform::UIUserInterfaceLayoutDirection;
using State = platform::UIGestureRecognizer::State;
using Attribute = NSLayoutConstraint::Attribute;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// With the bounds 0 to 100, one unit of value is two points of this width, so x 50 is 25 and x 80
// is 40.
constexpr double kWidth = 200;

// One delegate callback, recorded or expected. The defaulted comparison is exact on both doubles,
// which is why the recorded time is rounded first.
struct Call {
  std::string op;
  double value;
  double at;  // seconds on the clock since the delegate was made
  friend bool operator==(const Call&, const Call&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Call. A
// failure then prints a call as began(40)@0 and not as raw bytes.
void PrintTo(const Call& call, std::ostream* out) {
  *out << call.op << "(" << call.value << ")@" << call.at;
}

// Writes each callback into calls in the order received, stamped with the seconds since
// construction. It holds the clock by reference, so the clock must outlive it; the tests declare
// the clock first.
class RecordingSliderDelegate : public VideoStyleSliderDelegate {
 public:
  explicit RecordingSliderDelegate(const testsupport::ManualClock& clock) : clock_(clock) {}
  void sliderDidBeginScrubbing(VideoStyleSlider&, double value) override { log("began", value); }
  void sliderDidChangeValue(VideoStyleSlider&, double value) override { log("changed", value); }
  void sliderDidEndScrubbing(VideoStyleSlider&, double value) override { log("ended", value); }
  std::vector<Call> calls;

 private:
  // In whole milliseconds: the clock's sums are not exact.
  void log(const char* op, double value) {
    // The tap test reaches 0.2 s as 0.1 + 0.099 + 0.001, a sum that may miss the double 0.2 by a
    // last bit. Rounding to 200 ms and dividing by 1000 gives the literal 0.2 again, so calls can
    // be compared exactly.
    calls.push_back({op, value, std::round((clock_.now() - start_) * 1000) / 1000});
  }
  // Must stay declared above start_: members are initialised in declaration order, and start_
  // reads this reference.
  const testsupport::ManualClock& clock_;
  double start_ = clock_.now();
};

// Which way the reading goes: the app's direction is read when the slider
// builds its constraints, the slider's own attribute is set after.
struct Direction {
  UIUserInterfaceLayoutDirection app = UIUserInterfaceLayoutDirection::leftToRight;
  UISemanticContentAttribute attribute = UISemanticContentAttribute::unspecified;
};
constexpr Direction kLeftToRight{};
constexpr Direction kRightToLeftApp{UIUserInterfaceLayoutDirection::rightToLeft};
constexpr Direction kRightToLeftView{UIUserInterfaceLayoutDirection::leftToRight,
                                     UISemanticContentAttribute::forceRightToLeft};
// The slider's attribute does not overrule a right-to-left app.
constexpr Direction kForcedLeftInRightToLeftApp{UIUserInterfaceLayoutDirection::rightToLeft,
                                                UISemanticContentAttribute::forceLeftToRight};

// Sets the app direction before construction and the view attribute after it, the order that the
// Direction cases depend on. The application is shared by the whole test process, so the default
// argument also puts it back to left-to-right after a right-to-left case. The frame starts at x
// 10, while touch positions in the tests count from the slider's own left edge.
std::shared_ptr<VideoStyleSlider> makeSlider(double width, Direction direction = kLeftToRight) {
  UIApplication::shared().setUserInterfaceLayoutDirection(direction.app);
  auto slider = VideoStyleSlider::make(CGRect{{10, 30}, {width, 20}});
  slider->setSemanticContentAttribute(direction.attribute);
  return slider;
}

// Returns the first gesture recognizer of the asked type, or null if the slider has none. The
// construction test asserts that both the pan and the tap are there.
template <class Recognizer>
std::shared_ptr<Recognizer> recognizer(const VideoStyleSlider& slider) {
  for (const auto& each : slider.gestureRecognizers()) {
    if (auto found = std::dynamic_pointer_cast<Recognizer>(each)) return found;
  }
  return nullptr;
}

// The active constraint of the slider on `item`'s `attribute`.
std::shared_ptr<NSLayoutConstraint> constraintOn(const VideoStyleSlider& slider,
                                                 const std::shared_ptr<platform::UIView>& item,
                                                 Attribute attribute) {
  for (const auto& each : slider.constraints()) {
    // The item and attribute are matched on the constraint's first side only, so a constraint that
    // names the item second is passed over.
    if (each->isActive() && each->firstItem() == item && each->firstAttribute() == attribute) {
      return each;
    }
  }
  return nullptr;
}

// Checks the state straight after construction, before any layout pass, then runs the size setters
// several times on the same slider. The repeats show that a setter keeps updating the constraints
// and corner radii, not just the first time.
TEST(VideoStyleSliderTest, BuildsRoundedTracksAndAHiddenThumbThatTheSizeSettersFollow) {
  auto slider = makeSlider(kWidth);
  ASSERT_EQ(slider->subviews().size(), 3u);
  EXPECT_EQ(slider->subviews()[0], slider->backgroundTrack());
  EXPECT_EQ(slider->subviews()[1], slider->progressTrack());
  EXPECT_EQ(slider->subviews()[2], slider->thumb());  // above both tracks
  // The thumb shows only during an interaction; the pan and tap tests see its alpha go to 1 and
  // back to 0.
  EXPECT_EQ(slider->thumb()->alpha(), 0);
  EXPECT_EQ(slider->backgroundTrack()->backgroundColor(), platform::UIColor(1, 1, 1, 0.3));
  for (const auto& track : {slider->backgroundTrack(), slider->progressTrack()}) {
    EXPECT_TRUE(track->layer()->masksToBounds());
    // With the autoresizing mask translated, the frame would add constraints of its own that
    // conflict with the ones the slider sets up.
    EXPECT_FALSE(track->translatesAutoresizingMaskIntoConstraints());
  }
  EXPECT_EQ(slider->progressWidthConstraint()->constant(), 0);

  auto pan = recognizer<platform::UIPanGestureRecognizer>(*slider);
  ASSERT_TRUE(pan);
  EXPECT_EQ(pan->maximumNumberOfTouches(), 1u);
  auto tap = recognizer<platform::UITapGestureRecognizer>(*slider);
  ASSERT_TRUE(tap);
  // The tap waits for the pan to fail, so one touch cannot count as both. fire returns false while
  // it waits; the tap test fails the pan first and then gets true.
  EXPECT_FALSE(tap->fire(State::ended, {50, 10}));  // the pan has not failed

  struct Case {
    double trackHeight, thumbDiameter;
  };
  // A radius of half the size gives round ends: height 4 gives 2, height 1 gives 0.5, and a thumb
  // of diameter 12 becomes a circle of radius 6.
  for (const Case c : {Case{4, 12}, Case{6, 14}, Case{1, 20}}) {
    slider->setTrackHeight(c.trackHeight);
    slider->setThumbDiameter(c.thumbDiameter);
    EXPECT_EQ(slider->trackHeightConstraint()->constant(), c.trackHeight);
    EXPECT_EQ(slider->progressHeightConstraint()->constant(), c.trackHeight);
    EXPECT_EQ(slider->backgroundTrack()->layer()->cornerRadius(), c.trackHeight / 2);
    EXPECT_EQ(slider->progressTrack()->layer()->cornerRadius(), c.trackHeight / 2);
    EXPECT_EQ(slider->thumbWidthConstraint()->constant(), c.thumbDiameter);
    EXPECT_EQ(slider->thumbHeightConstraint()->constant(), c.thumbDiameter);
    EXPECT_EQ(slider->thumb()->layer()->cornerRadius(), c.thumbDiameter / 2);
  }
  const platform::UIColor red(1, 0, 0);
  slider->setProgressColor(red);
  EXPECT_EQ(slider->progressTrack()->backgroundColor(), red);
}

// setValue ignores a non-finite number altogether, so infinity does not turn into the maximum. A
// finite number is clamped to the bounds in force at that moment.
TEST(VideoStyleSliderTest, TheValueKeepsANonFiniteInputOutAndClampsOnlyWhenSet) {
  struct Case {
    const char* what;
    // The starting 40 lies outside some of these bounds, such as 50 to 100 or 7 to 7, which tells
    // a kept value from a clamped one.
    double minimum, maximum;  // set after the value 40
    double set, expected;
  };
  const Case cases[] = {
      {"NaN keeps the value", 0, 100, kNaN, 40},
      {"infinity keeps the value", 0, 100, kInf, 40},
      {"minus infinity keeps the value", 0, 100, -kInf, 40},
      {"above the maximum", 0, 100, 150, 100},
      {"below the minimum", 0, 100, -5, 0},
      {"inside", 0, 100, 62.5, 62.5},
      {"a lowered maximum clamps the next value", 0, 30, 35, 30},
      {"a raised minimum clamps the next value", 50, 100, 45, 50},
      {"bounds of one point", 7, 7, 3, 7},
  };
  for (const Case& c : cases) {
    auto slider = makeSlider(kWidth);
    slider->setValue(40);
    slider->setMinimumValue(c.minimum);
    slider->setMaximumValue(c.maximum);
    // Changing a bound leaves value() as it was, even when it is now out of range: with a maximum
    // of 30 it still reads 40. The next setValue is what brings it inside, here 35 to 30.
    EXPECT_EQ(slider->value(), 40) << c.what << ": new bounds do not re-clamp";
    slider->setValue(c.set);
    EXPECT_EQ(slider->value(), c.expected) << c.what;
  }
}

// A touch at x gives minimum + x / width × (maximum − minimum), with the fraction held between 0
// and 1. In the shifted range, 50 / 200 = 0.25 and 60 + 0.25 × 120 = 90. Right-to-left uses one
// minus the fraction, so the same x in 0 to 100 gives 75.
TEST(VideoStyleSliderTest, ATouchMapsAcrossTheWidthAndSwapsItsEndsRightToLeft) {
  struct Case {
    const char* what;
    // A width of 0 would make the fraction a division by zero; the minimum is expected instead, in
    // both directions.
    double width;
    Direction direction;
    double minimum, maximum, x, expected;
  };
  const Case cases[] = {
      {"zero width", 0, kLeftToRight, 10, 20, 50, 10},
      {"zero width right-to-left", 0, kRightToLeftApp, 10, 20, 50, 10},
      {"left of the track", kWidth, kLeftToRight, 0, 100, -30, 0},
      {"the left end", kWidth, kLeftToRight, 0, 100, 0, 0},
      {"a quarter", kWidth, kLeftToRight, 0, 100, 50, 25},
      {"the right end", kWidth, kLeftToRight, 0, 100, kWidth, 100},
      {"right of the track", kWidth, kLeftToRight, 0, 100, 500, 100},
      {"a shifted range", kWidth, kLeftToRight, 60, 180, 50, 90},
      {"equal bounds", kWidth, kLeftToRight, 5, 5, 150, 5},
      {"right-to-left app, left of the track", kWidth, kRightToLeftApp, 0, 100, -30, 100},
      {"right-to-left app, a quarter", kWidth, kRightToLeftApp, 0, 100, 50, 75},
      {"right-to-left app, right of the track", kWidth, kRightToLeftApp, 0, 100, 500, 0},
      {"right-to-left view, the left end", kWidth, kRightToLeftView, 0, 100, 0, 100},
      {"right-to-left view, the right end", kWidth, kRightToLeftView, 0, 100, kWidth, 0},
      {"forced left-to-right in a right-to-left app", kWidth, kForcedLeftInRightToLeftApp, 0, 100,
       50, 75},
  };
  for (const Case& c : cases) {
    auto slider = makeSlider(c.width, c.direction);
    slider->setMinimumValue(c.minimum);
    slider->setMaximumValue(c.maximum);
    EXPECT_EQ(slider->value(c.x), c.expected) << c.what;
  }
}

// The progress width is the value's share of the range times the slider's width: 250 in 100 to 300
// is 0.75, so 150 points. The thumb offset is the same number left-to-right, and the width minus
// it right-to-left: 25 of 100 gives a bar of 50 points and a thumb offset of 200 − 50 = 150.
TEST(VideoStyleSliderTest, ALayoutPassPlacesProgressAndThumbOnTheReadingEdge) {
  struct Case {
    const char* what;
    double width;
    Direction direction;
    double minimum, maximum, value;
    Attribute edge;  // what progress and thumb hang on, on both sides
    std::optional<double> progressWidth, thumbOffset;  // none: unchanged by the pass
  };
  const Case cases[] = {
      {"left-to-right", kWidth, kLeftToRight, 0, 100, 25, Attribute::leading, 50, 50},
      {"a shifted range", kWidth, kLeftToRight, 100, 300, 250, Attribute::leading, 150, 150},
      {"the end", kWidth, kLeftToRight, 0, 100, 100, Attribute::leading, kWidth, kWidth},
      {"right-to-left app", kWidth, kRightToLeftApp, 0, 100, 25, Attribute::trailing, 50, 150},
      {"right-to-left app, the start", kWidth, kRightToLeftApp, 0, 100, 0, Attribute::trailing, 0,
       kWidth},
      // The edges were chosen at construction; the offset follows the view.
      {"right-to-left view", kWidth, kRightToLeftView, 0, 100, 25, Attribute::leading, 50, 150},
      {"zero width: nothing moves", 0, kLeftToRight, 0, 100, 25, Attribute::leading, {}, {}},
      {"equal bounds: nothing moves", kWidth, kLeftToRight, 30, 30, 30, Attribute::leading, {}, {}},
  };
  for (const Case& c : cases) {
    auto slider = makeSlider(c.width, c.direction);
    slider->setMinimumValue(c.minimum);
    slider->setMaximumValue(c.maximum);
    const auto& width = slider->progressWidthConstraint();
    const auto& thumbX = slider->thumbCenterXConstraint();
    // Taken before the pass for the rows without expected numbers. With zero width or equal bounds
    // there is no share to compute, and both constants must come out as they went in.
    const double widthBefore = width->constant(), thumbXBefore = thumbX->constant();
    // Set after the bounds, because a value is clamped when it is set: 250 needs the maximum of
    // 300 to be in place.
    slider->setValue(c.value);
    // layoutIfNeeded lays out only when a layout is pending, so the request has to come first.
    slider->setNeedsLayout();
    slider->layoutIfNeeded();

    // Looked up by the expected edge, so a bar hung on the other side gives null, and the
    // assertion stops the test before the pointer is used.
    const auto progressEdge = constraintOn(*slider, slider->progressTrack(), c.edge);
    ASSERT_TRUE(progressEdge) << c.what;
    EXPECT_EQ(progressEdge->secondItem(), slider) << c.what;
    EXPECT_EQ(progressEdge->secondAttribute(), c.edge) << c.what;
    EXPECT_TRUE(thumbX->isActive()) << c.what;
    // The thumb is placed by its centre, so at the end of a left-to-right track, offset 200, half
    // of it stands past the edge.
    EXPECT_EQ(thumbX->firstAttribute(), Attribute::centerX) << c.what;
    EXPECT_EQ(thumbX->secondItem(), slider) << c.what;
    EXPECT_EQ(thumbX->secondAttribute(), c.edge) << c.what;

    EXPECT_EQ(width->constant(), c.progressWidth.value_or(widthBefore)) << c.what;
    EXPECT_EQ(thumbX->constant(), c.thumbOffset.value_or(thumbXBefore)) << c.what;
  }
}

// One pan event at x and the state expected after it. interactingAfter also decides the expected
// thumb alpha, 1 or 0.
struct Step {
  State state;
  double x;
  bool interactingAfter;
  std::size_t touches = 1;
};

// A pan starts with two calls, began and changed, that carry the same value; each move adds a
// changed, and ended or cancelled adds one ended. The end repeats the value last shown and ignores
// where the finger lifts: the first drag ends at x 190, which would map to 95, yet reports 75.
TEST(VideoStyleSliderTest, APanReportsBeganChangedAndOneEndWithTheLastShownValue) {
  struct Case {
    const char* what;
    Direction direction;
    std::vector<Step> steps;
    // Pairs of callback and value only; the times of the calls are checked in the tap test.
    std::vector<std::pair<std::string, double>> calls;
    // The state after the last step. Right-to-left, a value of 25 gives the thumb offset 200 − 50
    // = 150, the x where the finger is.
    double value, thumbOffset;
  };
  const Case cases[] = {
      {"a drag",
       kLeftToRight,
       {{State::began, 50, true},
        {State::changed, 100, true},
        {State::changed, 150, true},
        {State::ended, 190, false}},
       {{"began", 25}, {"changed", 25}, {"changed", 50}, {"changed", 75}, {"ended", 75}},
       75,
       150},
      {"a drag the system cancels",
       kLeftToRight,
       {{State::began, 20, true}, {State::changed, 120, true}, {State::cancelled, 10, false}},
       {{"began", 10}, {"changed", 10}, {"changed", 60}, {"ended", 60}},
       60,
       120},
      {"a drag past both ends",
       kLeftToRight,
       {{State::began, -40, true}, {State::changed, 900, true}, {State::ended, 900, false}},
       {{"began", 0}, {"changed", 0}, {"changed", 100}, {"ended", 100}},
       100,
       kWidth},
      {"a drag right-to-left",
       kRightToLeftApp,
       {{State::began, 50, true}, {State::changed, 150, true}, {State::ended, 150, false}},
       {{"began", 75}, {"changed", 75}, {"changed", 25}, {"ended", 25}},
       25,
       150},
      {"two fingers do not drag",
       kLeftToRight,
       {{State::began, 50, false, 2}, {State::changed, 100, false, 2}},
       {},
       0,
       0},
  };
  for (const Case& c : cases) {
    testsupport::ManualClock clock;
    auto slider = makeSlider(kWidth, c.direction);
    auto delegate = std::make_shared<RecordingSliderDelegate>(clock);
    slider->setDelegate(delegate);
    auto pan = recognizer<platform::UIPanGestureRecognizer>(*slider);
    for (const Step& step : c.steps) {
      pan->fire(step.state, {step.x, 10}, step.touches);
      EXPECT_EQ(slider->isInteracting(), step.interactingAfter) << c.what;
      // Read as soon as the event returns, with no time passed on the clock, so the slider must
      // set the final alpha at once even where the change is animated.
      EXPECT_EQ(slider->thumb()->alpha(), step.interactingAfter ? 1 : 0) << c.what;
    }
    std::vector<std::pair<std::string, double>> calls;
    for (const Call& call : delegate->calls) calls.emplace_back(call.op, call.value);
    EXPECT_EQ(calls, c.calls) << c.what;
    EXPECT_EQ(slider->value(), c.value) << c.what;
    EXPECT_EQ(slider->thumbCenterXConstraint()->constant(), c.thumbOffset) << c.what;
  }
}

// A tap at x 80 gives 80 / 200 × 100 = 40. The began and changed calls come at once, and the
// slider counts as interacting until a delayed end, 0.2 s later, hides the thumb and reports
// ended.
TEST(VideoStyleSliderTest, ATapSlidesTheThumbAndEndsOnTheMainQueueIfTheSliderStillExists) {
  struct Case {
    const char* what;
    // Runs 0.1 s after the tap.
    std::function<void(std::shared_ptr<VideoStyleSlider>&)> meanwhile;
    // The end reads the value when it runs, so the 55 set halfway is what ended reports. A slider
    // that is gone by then reports no end.
    std::vector<Call> calls;
  };
  const Case cases[] = {
      {"a tap", [](auto&) {}, {{"began", 40, 0}, {"changed", 40, 0}, {"ended", 40, 0.2}}},
      {"the value moves before the end",
       [](auto& slider) { slider->setValue(55); },
       {{"began", 40, 0}, {"changed", 40, 0}, {"ended", 55, 0.2}}},
      {"the slider is gone",
       [](auto& slider) { slider.reset(); },
       {{"began", 40, 0}, {"changed", 40, 0}}},
  };
  for (const Case& c : cases) {
    testsupport::ManualClock clock;
    auto slider = makeSlider(kWidth);
    std::weak_ptr<VideoStyleSlider> weak = slider;
    auto delegate = std::make_shared<RecordingSliderDelegate>(clock);
    slider->setDelegate(delegate);
    // Without this failure the tap would not fire; the construction test shows the refusal.
    recognizer<platform::UIPanGestureRecognizer>(*slider)->fire(State::failed);
    // The animation log is shared and may already hold entries from earlier sliders, so the checks
    // count from its present length.
    const std::size_t animationsBefore = platform::UIViewAnimation::log().size();

    ASSERT_TRUE(recognizer<platform::UITapGestureRecognizer>(*slider)->fire(State::ended, {80, 10}))
        << c.what;
    EXPECT_TRUE(slider->isInteracting()) << c.what;
    EXPECT_EQ(slider->thumb()->alpha(), 1) << c.what;
    EXPECT_EQ(slider->thumbCenterXConstraint()->constant(), 80) << c.what;
    const auto& log = platform::UIViewAnimation::log();
    // Exactly two animations are added, the fade first and the slide second; the indexes below
    // rely on that order.
    ASSERT_EQ(log.size(), animationsBefore + 2) << c.what;
    const auto allow = platform::UIViewAnimationOptionAllowUserInteraction;
    EXPECT_EQ(log[animationsBefore].duration, 0.2) << c.what;  // the fade in
    EXPECT_EQ(log[animationsBefore].options, allow) << c.what;
    EXPECT_EQ(log[animationsBefore + 1].duration, 0.1) << c.what;  // the slide
    EXPECT_EQ(log[animationsBefore + 1].options, allow | platform::UIViewAnimationOptionCurveLinear)
        << c.what;

    clock.advance(0.1);
    // Passed by reference, so a row can reset the test's own pointer and destroy the slider while
    // the end is still pending.
    c.meanwhile(slider);
    // Together with the first 0.1 s this stops one millisecond short of the end. Pumping the queue
    // here would bring out an end that was scheduled too early.
    clock.advance(0.099);
    testsupport::pumpMain();
    ASSERT_EQ(delegate->calls.size(), 2u) << c.what << ": ended too early";
    clock.advance(0.001);
    testsupport::pumpMainUntil([&] { return delegate->calls == c.calls; });
    EXPECT_EQ(delegate->calls, c.calls) << c.what;
    // The row's reset must be what frees the slider: pending work that owned it would keep it
    // alive and let it report an end.
    EXPECT_EQ(weak.expired(), slider == nullptr) << c.what;
    if (slider) {
      EXPECT_FALSE(slider->isInteracting()) << c.what;
      EXPECT_EQ(slider->thumb()->alpha(), 0) << c.what;
    }
  }
}

}  // namespace
}  // namespace orvu
