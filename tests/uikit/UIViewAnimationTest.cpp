/*
 * Checks that view animations apply their end state inside the call and run their completion
 * later, on the main queue. A manual clock replaces waiting: the tests move it to either side of a
 * deadline and pump the main queue, so timing is exact. Animations also leave records in a static
 * log, which one test switches off and must switch on again for the others.
 */
#include "Platform/UIKit/UIViewAnimation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/UIKit/UIView.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"

namespace platform {
namespace {

TEST(UIViewAnimationTest, EndsAtOnceAndCompletesOnTheMainQueueAtDelayPlusDuration) {
  testsupport::ManualClock clock;
  using Kind = UIViewAnimation::Kind;
  // completesAfter is delay plus duration, where a negative or NaN part counts as 0: 0.2 with a
  // NaN delay gives 0.2, and -1 with a delay of 0.3 gives 0.3.
  struct Case {
    Kind kind;
    double duration, delay;
    UIViewAnimationOptions options;
    double completesAfter;
  };
  const Case cases[] = {
      {Kind::animate, 0.25, 0.5, UIViewAnimationOptionAllowUserInteraction, 0.75},
      {Kind::animate, 0.1, 0, UIViewAnimationOptionCurveLinear, 0.1},
      {Kind::animate, 0.2, std::nan(""), 0, 0.2},
      {Kind::animate, -1, 0.3, 0, 0.3},
      {Kind::transition, 0.6, 0,
       UIViewAnimationOptionTransitionCrossDissolve | UIViewAnimationOptionShowHideTransitionViews |
           UIViewAnimationOptionAllowUserInteraction,
       0.6},
  };
  auto view = std::make_shared<UIView>();
  // Counts from 0, so the log has to be empty when this test starts.
  std::size_t logged = 0;
  for (const Case& c : cases) {
    // Back to 1, so that the 0 read later proves this case's closure ran.
    view->setAlpha(1);
    // Empty means the completion has not run, which a plain bool could not tell from a run with
    // false.
    std::optional<bool> finished;
    bool onMain = false;
    auto completion = [&](bool done) {
      finished = done;
      onMain = DispatchQueue::isMainThread();
    };
    auto animations = [&] { view->setAlpha(0); };
    if (c.kind == Kind::animate) {
      UIView::animate(c.duration, c.delay, c.options, animations, completion);
    } else {
      // A transition takes no delay, so its case has to keep delay at 0.
      UIView::transition(view, c.duration, c.options, animations, completion);
    }
    EXPECT_EQ(view->alpha(), 0) << c.duration;  // the end state, at once

    // For the first case the clock stands at 0.749 here and at 0.751 after the next step, around
    // the 0.75 deadline.
    clock.advance(c.completesAfter - 0.001);
    testsupport::pumpMain();
    EXPECT_FALSE(finished) << c.duration;
    clock.advance(0.002);  // just past the deadline, whatever the rounding
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return finished.has_value(); })) << c.duration;
    EXPECT_EQ(finished, true);
    EXPECT_TRUE(onMain);

    ASSERT_EQ(UIViewAnimation::log().size(), ++logged);
    const auto& record = UIViewAnimation::log().back();
    EXPECT_EQ(record.kind, c.kind);
    // The record refers to its view weakly, and only a transition names one; for animate the lock
    // gives null.
    EXPECT_EQ(record.view.lock(), c.kind == Kind::transition ? view : nullptr);
    // The record keeps the value as passed, -1 included. NaN never equals itself, so that case
    // needs the second test.
    EXPECT_TRUE(record.duration == c.duration || std::isnan(c.duration));
    EXPECT_TRUE(record.delay == c.delay || std::isnan(c.delay));
    EXPECT_EQ(record.options, c.options);
  }
}

TEST(UIViewAnimationTest, WithoutDurationTheCompletionStillWaitsForTheMainQueue) {
  testsupport::ManualClock clock;
  bool finished = false;
  // Null animations are accepted, and even with nothing to wait for the completion does not run
  // inside the call.
  UIView::animate(0, 0, 0, nullptr, [&](bool) { finished = true; });
  EXPECT_FALSE(finished);
  EXPECT_TRUE(testsupport::pumpMainUntil([&] { return finished; }));
}

// Off, nothing is kept: a long playback animates on every progress update.
TEST(UIViewAnimationTest, KeepsNoLogWhenOff) {
  testsupport::ManualClock clock;
  UIViewAnimation::setLoggedForTesting(false);
  const auto before = UIViewAnimation::log().size();
  auto view = std::make_shared<UIView>();
  for (int i = 0; i < 10; ++i)
    UIView::animate(
        0.2, 0, 0, [&] { view->setAlpha(0); }, nullptr);
  // Switched on again before the checks, as the switch is static and later tests count records.
  UIViewAnimation::setLoggedForTesting(true);
  EXPECT_EQ(UIViewAnimation::log().size(), before);
  EXPECT_EQ(view->alpha(), 0);
}

}  // namespace
}  // namespace platform
