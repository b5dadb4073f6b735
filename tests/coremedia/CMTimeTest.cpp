/*
 * Checks rational time arithmetic: conversion to and from seconds, sums and differences across
 * timescales, the special times, ordering, and ranges built from two times. Exact results must
 * stay free of the rounding flag, while results that do not fit are rounded or become infinite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/CoreMedia/CMTime.hpp"
#include "Platform/CoreMedia/CMTimeRange.hpp"

using platform::CMTime;
using platform::CMTimeMakeWithSeconds;
using platform::CMTimeRange;

TEST(CMTime, SecondsOfSpecialAndNumericTimes) {
  EXPECT_DOUBLE_EQ(CMTime(3, 2).seconds(), 1.5);
  EXPECT_TRUE(std::isnan(CMTime::invalid().seconds()));
  EXPECT_TRUE(std::isnan(CMTime::indefinite().seconds()));
  EXPECT_EQ(CMTime::positiveInfinity().seconds(), std::numeric_limits<double>::infinity());
  EXPECT_FALSE(CMTime(1, 0).isValid());  // a zero timescale is no time
  // Indefinite is valid yet not numeric, so NaN seconds alone do not mean an invalid time.
  EXPECT_TRUE(CMTime::indefinite().isValid());
  EXPECT_FALSE(CMTime::indefinite().isNumeric());
  EXPECT_TRUE(CMTime::zero().isNumeric());
}

TEST(CMTime, MakeWithSecondsRoundsToTimescale) {
  CMTime t = CMTimeMakeWithSeconds(0.5, 1'000'000'000);
  EXPECT_EQ(t.value, 500'000'000);
  EXPECT_EQ(t.timescale, 1'000'000'000);
  EXPECT_FALSE(t.flags & CMTime::hasBeenRounded);
  CMTime r = CMTimeMakeWithSeconds(1.0 / 3, 10);
  // A third of a second is 3.33 ticks of 1/10 s, so 3 is stored and the flag records the loss.
  EXPECT_EQ(r.value, 3);
  EXPECT_TRUE(r.flags & CMTime::hasBeenRounded);
  EXPECT_FALSE(CMTimeMakeWithSeconds(std::nan(""), 600).isValid());
  // 1e300 s times 600 is far beyond a 64-bit value, so the time becomes infinite with the sign of
  // the input.
  EXPECT_TRUE(CMTimeMakeWithSeconds(1e300, 600).isPositiveInfinity());
  EXPECT_TRUE(CMTimeMakeWithSeconds(-1e300, 600).isNegativeInfinity());
}

TEST(CMTime, ArithmeticKeepsExactnessAcrossTimescales) {
  CMTime sum = CMTime(1, 3) + CMTime(1, 2);  // 5/6 exactly
  EXPECT_EQ(sum, CMTime(5, 6));
  EXPECT_FALSE(sum.flags & CMTime::hasBeenRounded);
  // 1 s less 1/4 s; equality compares the time, not the stored value and timescale.
  EXPECT_EQ(CMTime(10, 10) - CMTime(250, 1000), CMTime(3, 4));
  // Coprime large timescales fall back to the larger scale, rounded.
  CMTime wide = CMTime(1, 1'000'000'007) + CMTime(1, 999'999'937);
  EXPECT_TRUE(wide.isNumeric());
  // Each term is about one nanosecond, so the sum is about two ticks of the larger scale.
  EXPECT_NEAR(wide.seconds(), 2e-9, 1e-12);
  // Overflow saturates instead of wrapping.
  CMTime big(std::numeric_limits<std::int64_t>::max(), 1);
  EXPECT_TRUE((big + CMTime(1, 1)).isPositiveInfinity());
}

TEST(CMTime, SpecialOperandsFollowThePlatformRules) {
  struct Case {
    CMTime a, b;
    bool add;
    const char* expected;
  } cases[] = {
      {CMTime::invalid(), CMTime(1, 1), true, "invalid"},
      {CMTime::indefinite(), CMTime(1, 1), true, "indefinite"},
      {CMTime::positiveInfinity(), CMTime(1, 1), true, "+inf"},
      {CMTime::positiveInfinity(), CMTime::negativeInfinity(), true, "invalid"},
      {CMTime::positiveInfinity(), CMTime::positiveInfinity(), false, "invalid"},
      {CMTime(1, 1), CMTime::positiveInfinity(), false, "-inf"},
  };
  for (const auto& c : cases) {
    CMTime r = c.add ? c.a + c.b : c.a - c.b;
    // Validity is tested first, so an invalid result is reported as such whatever else it might
    // match.
    std::string got = !r.isValid()             ? "invalid"
                      : r.isIndefinite()       ? "indefinite"
                      : r.isPositiveInfinity() ? "+inf"
                      : r.isNegativeInfinity() ? "-inf"
                                               : "numeric";
    EXPECT_EQ(got, c.expected);
  }
}

TEST(CMTime, OrderPutsSpecialTimesAroundNumericOnes) {
  EXPECT_LT(CMTime::negativeInfinity(), CMTime(-1000, 1));
  EXPECT_LT(CMTime(1000, 1), CMTime::indefinite());
  EXPECT_LT(CMTime::indefinite(), CMTime::positiveInfinity());
  EXPECT_LT(CMTime::positiveInfinity(), CMTime::invalid());
  // Unlike NaN, an invalid time equals itself, which gives the order a place for it.
  EXPECT_EQ(CMTime::invalid(), CMTime::invalid());
  EXPECT_EQ(CMTime(1, 2), CMTime(500, 1000));
  // 0.333 against 0.3333…: close fractions must not compare as equal.
  EXPECT_LT(CMTime(333, 1000), CMTime(1, 3));
  EXPECT_EQ(platform::min(CMTime(2, 1), CMTime(3, 2)), CMTime(3, 2));
}

TEST(CMTimeRange, EndContainmentAndValidity) {
  CMTimeRange r(CMTime(10, 1), CMTime(5, 1));
  EXPECT_EQ(r.end(), CMTime(15, 1));
  EXPECT_TRUE(r.containsTime(CMTime(10, 1)));
  // The end is exclusive: a range from 10 s lasting 5 s holds 10 s but not 15 s.
  EXPECT_FALSE(r.containsTime(CMTime(15, 1)));
  EXPECT_FALSE(r.containsTime(CMTime::invalid()));
  // An end before the start gives an empty range, not a negative duration.
  EXPECT_TRUE(CMTimeRange::fromStartToEnd(CMTime(5, 1), CMTime(2, 1)).isEmpty());
  EXPECT_FALSE(CMTimeRange::invalid().isValid());
  EXPECT_DOUBLE_EQ(CMTimeRange::fromStartToEnd(CMTime(1, 2), CMTime(3, 1)).duration.seconds(), 2.5);
}
