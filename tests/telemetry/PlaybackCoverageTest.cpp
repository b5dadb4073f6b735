/*
 * Feeds playback times to the tracking manager and checks how they become played seconds, covered
 * seconds, blocks of covered seconds, queued block indexes and seeks. The first test hands a table
 * of times straight to updatePlaybackProgress; the second lets a periodic observer of the player
 * do so at rate 4. start() comes before any time is fed in, and resetSession() after each row
 * makes the next one count from zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "tests/telemetry/AnalyticsServiceTest.hpp"

namespace {

using analyticstest::at;
using analyticstest::Json;
using orvu::Lumeno;
using orvu::TallyoTrackingManager;
using platform::CMTime;
using PlaybackCoverageTest = analyticstest::AnalyticsServiceTest;

// Observations every 0.5 s from `from` to `to`, both included.
std::vector<CMTime> steps(double from, double to) {
  std::vector<CMTime> times;
  // The 1e-9 keeps the last value when adding 0.5 has left t a hair above `to`. If `to` is off the
  // grid the list stops below it: steps(0, 3.4) ends at 3.0.
  for (double t = from; t <= to + 1e-9; t += 0.5) times.push_back(at(t));
  return times;
}

std::vector<CMTime> operator+(std::vector<CMTime> a, const std::vector<CMTime>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

long seekingEvents(const TallyoTrackingManager::Fields& f) {
  return std::count_if(f.pendingEvents.begin(), f.pendingEvents.end(),
                       [](const Json& event) { return event["name"] == "seeking"; });
}

TEST_F(PlaybackCoverageTest, WholeSecondsPassedAreCountedIntoSecondsAndBlocks) {
  struct Case {
    const char* name;
    double duration;
    std::vector<CMTime> times;
    // A second counts once its end is passed, and a replay adds to played but not to covered: 0 to
    // 6 followed by 5 to 6 gives 7 played and 6 covered.
    std::int64_t played, covered;
    // Covered seconds per 20 s block, and the indexes of the blocks touched. Second 19 falls in
    // block 0 and second 20 in block 1, hence {1, 1, 0} and {0, 1}.
    std::vector<std::int64_t> blocks, queued;
    long seeking;
    bool seekingAtEnd;
  };
  // In the 45.9 s row second 44 counts at 45, into block 2. Second 45 counts at 46 as played only,
  // because just seconds 0 to 44 can be covered.
  const std::vector<Case> cases = {
      {"0 to 3.4 s", 60, steps(0, 3.4), 3, 3, {3, 0, 0}, {0}, 0, false},
      {"second 5 replayed", 60, steps(0, 6) + steps(5, 6), 7, 6, {6, 0, 0}, {0}, 0, false},
      {"seconds 19 and 20", 60, steps(19, 21), 2, 2, {1, 1, 0}, {0, 1}, 1, false},
      {"jump from 10.2 to 50.2 s",
       60,
       steps(0.2, 10.2) + std::vector{at(50.2)},
       10,
       10,
       {10, 0, 0},
       {0},
       1,
       true},
      {"seek ends at 50.7, second 50 counts at 51",
       60,
       steps(0.2, 10.2) + std::vector{at(50.2), at(50.7), at(51.2)},
       11,
       11,
       {10, 0, 1},
       {0, 2},
       1,
       false},
      {"45.9 s: 45 seconds in 3 blocks, played past the end",
       45.9,
       steps(44, 46.5),
       2,
       1,
       {0, 0, 1},
       {2},
       1,
       false},
      {"times without whole seconds are skipped",
       60,
       {at(0.5), CMTime::invalid(), CMTime::positiveInfinity(), CMTime::indefinite(), at(1.0)},
       1,
       1,
       {1, 0, 0},
       {0},
       0,
       false},
      {"a step of exactly 1 s starts no seek",
       60,
       {at(0.5), at(1.5), at(2.5)},
       2,
       2,
       {2, 0, 0},
       {0},
       0,
       false},
  };
  orvu::AssetPlaybackManager::shared()->resource = asset;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asset->setDuration(c.duration);
    start();
    for (const auto& time : c.times) tracking->updatePlaybackProgress(time);
    const auto f = tracking->fields();
    EXPECT_EQ(f.totalPlayed, c.played);
    EXPECT_EQ(f.totalCovered, c.covered);
    EXPECT_EQ(f.compressedCoveredArray, c.blocks);
    EXPECT_EQ(f.patchedCompressedArrayIndexes, c.queued);
    EXPECT_EQ(seekingEvents(f), c.seeking);
    EXPECT_EQ(f.isSeeking, c.seekingAtEnd);
    // The public query reads the same counters.
    const auto played = Lumeno::getValueOfPlaybackProperty(Lumeno::PlaybackProperty::totalPlayed);
    const auto covered = Lumeno::getValueOfPlaybackProperty(Lumeno::PlaybackProperty::totalCovered);
    ASSERT_TRUE(played && covered);
    EXPECT_EQ(std::any_cast<std::int64_t>(played->at("totalPlayed")), c.played);
    EXPECT_EQ(std::any_cast<std::int64_t>(covered->at("totalCovered")), c.covered);
    tracking->resetSession();
  }
  orvu::AssetPlaybackManager::shared()->resource = nullptr;
}

TEST_F(PlaybackCoverageTest, AtRateFourEverySecondCountsWithoutASeek) {
  start();
  auto token = player->addPeriodicTimeObserver(
      at(0.5), platform::DispatchQueue::main(),
      [this](CMTime time) { tracking->updatePlaybackProgress(time); });
  // Each 0.5 s of clock time now moves the media by 2 s, so the four advances below reach 8 s.
  player->setRate(4);
  testsupport::pumpMain();
  for (int i = 0; i < 4; ++i) {
    clock.advance(0.5);
    testsupport::pumpMain();
  }
  // Media time 8 s: seconds 0 to 7 passed.
  EXPECT_TRUE(testsupport::pumpMainUntil([&] { return tracking->totalPlayed() == 8; }))
      << tracking->totalPlayed();
  const auto f = tracking->fields();
  EXPECT_EQ(f.totalCovered, 8);
  EXPECT_EQ(seekingEvents(f), 0);
  EXPECT_FALSE(f.isSeeking);
  player->removeTimeObserver(token);
  player->pause();
}

}  // namespace
