/*
 * Drives the periodic analytics update with a test clock and checks when each update leaves and
 * what it holds. A test starts a session, reports events, playback or field changes, then moves
 * the clock: advanceQuietly covers a stretch in which nothing may arrive, and advance takes the
 * session's running total of updates expected by then. The sent patches and the document they
 * build up are then compared with the expected values. Tests that loop over cases reset the
 * session at the end of each round, so the total starts from 1 again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LogCapture.hpp"
#include "tests/telemetry/AnalyticsServiceTest.hpp"

namespace {

using analyticstest::at;
using analyticstest::Json;
using orvu::OrvuAsset;
using orvu::TallyoPerformanceMetric;
using orvu::TallyoPlayerEvent;
using Quality = OrvuAsset::VideoQuality;
using UpdateCycleTest = analyticstest::AnalyticsServiceTest;

TEST_F(UpdateCycleTest, FirstUpdateAfterTenSecondsAndAnIdleSessionStillSendsItsBeat) {
  start();
  advanceQuietly(9.9);
  advance(0.1, 1);
  // Scheduling again replaces the pending firing: 12 s + 10, not 20 s.
  clock.advance(2);
  // Two calls in a row still leave one pending firing, so the total goes to 2 and not 3.
  tracking->scheduleSessionTimer();
  tracking->scheduleSessionTimer();
  advanceQuietly(9.9);
  advance(0.1, 2);
  advanceQuietly(9.9);
  advance(0.1, 3);
  const auto doc = document();
  ASSERT_EQ(doc["beats"].size(), 3u);
  std::vector<std::int64_t> times;
  for (const auto& beat : doc["beats"]) times.push_back(beat["t"]);
  // Milliseconds from the session's start: 10 s, then 12 + 10, then 22 + 10.
  EXPECT_EQ(times, (std::vector<std::int64_t>{10'000, 22'000, 32'000}));
  for (const auto& patch : patches()) EXPECT_FALSE(patch.empty());
}

// Each gap while paused is four times the one before, from 10 to 40, 160 and 640 s; the next would
// be 2560 and stays at 1800. An event puts the interval back to 10 but leaves the pending firing
// alone, so after the seek the 40 s gap comes twice: once as already scheduled, once as 10 times
// four.
TEST_F(UpdateCycleTest, PausedSessionBacksOffAndPlayingBringsTenSecondsBack) {
  struct Case {
    const char* name;
    bool eventWhilePaused;
    std::vector<double> gaps;
  };
  const std::vector<Case> cases = {
      {"paused", false, {40, 160, 640, 1800, 1800}},
      // An event sets the interval to 10 without shortening the pending 40 s.
      {"seek while paused", true, {40, 40, 160, 640, 1800, 1800}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    tracking->trackEvent(TallyoPlayerEvent::pause);
    advance(10, 1);
    if (c.eventWhilePaused) tracking->trackEvent(TallyoPlayerEvent::seeking);
    // The update at 10 s has already arrived, so the first gap expects the second one.
    std::size_t expected = 1;
    for (double gap : c.gaps) {
      // Stopping half a second early shows that the gap is not shorter; the last half second shows
      // that it is not longer.
      advanceQuietly(gap - 0.5);
      advance(0.5, ++expected);
    }
    // Playing: the pending 1800 s stays, the gap after it is 10 s. Paused
    // again at once, unobserved: the item must not reach its end.
    player->playImmediately(1.0f);
    tracking->handleTimeControlStatusChange(player);
    player->pause();
    advanceQuietly(1799);
    advance(1, ++expected);
    advanceQuietly(9.5);
    advance(0.5, ++expected);
    const auto names = eventNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "pause");
    // The pause just after play was not passed to the tracker, so play stays the last event.
    EXPECT_EQ(names.back(), "play");
    tracking->resetSession();
    // The next session starts from a paused player.
    tracking->handleTimeControlStatusChange(player);
  }
}

// A key is sent as replace if the cycle just before sent it too, and as add otherwise, even when
// an older cycle had sent it. So licenseLoadDuration goes add, replace, while captionSearch, which
// skips cycle 2, goes add, add.
TEST_F(UpdateCycleTest, KeysGoAddThenReplaceOnlyAcrossConsecutiveCycles) {
  start();
  const auto set = [&](const char* key, int value) {
    tracking->updateFields([&](auto& f) { f.dataStore[key] = value; });
  };
  // One key in cycles 1 and 2, the other in cycles 1 and 3; one that the
  // session document has is replaced from the start.
  set("licenseLoadDuration", 1);
  set("captionSearch", 1);
  set("metaVersion", 7);
  advance(10, 1);
  set("licenseLoadDuration", 2);
  advance(10, 2);
  set("captionSearch", 3);
  advance(10, 3);
  std::vector<std::string> ops;
  for (const auto& patch : patches()) {
    for (const auto& op : patch) {
      // Events and beats are appended to their arrays in the same patches and would hide the order
      // of the keys.
      if (op["path"] != "/events/-" && op["path"] != "/beats/-")
        ops.push_back(op["op"].get<std::string>() + " " + op["path"].get<std::string>());
    }
  }
  // Within one cycle the keys come in the store's order.
  EXPECT_EQ(ops, (std::vector<std::string>{"add /captionSearch", "add /licenseLoadDuration",
                                           "replace /metaVersion", "replace /licenseLoadDuration",
                                           "add /captionSearch"}));
  expectAt("/licenseLoadDuration", 2);
  // In JSON Patch, an add to a member that exists replaces its value, so the second add leaves 3
  // and not 1.
  expectAt("/captionSearch", 3);
  expectAt("/metaVersion", 7);
}

TEST_F(UpdateCycleTest, AfterEndedThePendingFiringSendsAndNothingMoreUnlessPlayCameFirst) {
  for (bool playBefore : {false, true}) {
    SCOPED_TRACE(playBefore ? "play before the firing" : "ended alone");
    start();
    tracking->playerItemDidReachEnd();
    if (playBefore) tracking->trackEvent(TallyoPlayerEvent::play);
    advance(10, 1);
    const auto names = eventNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "ended");
    if (playBefore) {
      // The play event keeps the cycle going, but the next gap is 40 s, the first step of the
      // back-off.
      advance(40, 2);
    } else {
      advanceQuietly(3600);
    }
    tracking->resetSession();
  }
}

// Another queue reports events while the next session opens (the video
// loads before its session starts): each is timed from the start of the
// session that sends it, never from the one before, so the first update's
// events come in order and none is later than the beat made after them.
TEST_F(UpdateCycleTest, EventsReportedWhileASessionOpensAreTimedFromItsStart) {
  // The overlap of the two threads differs from run to run, so one round could miss a bad
  // interleaving.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // The session before started 30 s before the next one.
    start();
    clock.advance(30);
    std::atomic<bool> stop = false;
    std::atomic<int> tracked = 0;
    std::thread loader([&] {
      while (!stop) {
        tracking->trackEvent(TallyoPlayerEvent::manifestLoaded);
        ++tracked;
      }
    });
    // At least one event must be reported before the new session opens, so that opening it has
    // something to overlap with.
    ASSERT_TRUE(testsupport::pumpMainUntil([&] { return tracked > 0; }));
    start();
    const int afterOpening = tracked;
    // Two more events are needed: the call under way when the count was read may have begun before
    // start returned, but the one after it began later. The result is checked only after the join,
    // because destroying a joinable thread ends the process.
    const bool trackedSince =
        testsupport::pumpMainUntil([&] { return tracked > afterOpening + 1; });
    stop = true;
    loader.join();
    ASSERT_TRUE(trackedSince);
    advance(10, 1);
    const auto doc = document();
    ASSERT_EQ(doc["beats"].size(), 1u);
    const std::int64_t beat = doc["beats"][0]["t"];
    std::int64_t before = 0;
    for (const auto& event : doc["events"]) {
      const std::int64_t time = event["time"];
      // An event timed from the session before would stand at 30'000 or more, past the beat at
      // 10'000, and fail the second check. One timed before the start would be negative and fail
      // the first.
      ASSERT_LE(before, time) << event.dump();
      ASSERT_LE(time, beat) << event.dump();
      before = time;
    }
  }
}

TEST_F(UpdateCycleTest, RemovedItemEndsTheSessionAtTheNextFiringWithNothingSent) {
  start();
  tracking->trackEvent(TallyoPlayerEvent::play);
  player->replaceCurrentItem(nullptr);
  // Moves the clock directly, because no update is to arrive here; the end of the session shows in
  // the cleared id instead. The play event reported before is dropped with it.
  clock.advance(10);
  EXPECT_TRUE(testsupport::pumpMainUntil([&] { return !tracking->fields().sessionId; }));
  advanceQuietly(3600);
  EXPECT_EQ(arrived(), 0u);
  EXPECT_FALSE(tracking->fields().sessionTimer);
}

// Only the pause event, reported after the switch, is missing. The second beat, the coverage and
// the metric still go out.
TEST_F(UpdateCycleTest, AnalyticsSwitchedOffStopsEventsButNotTheUpdates) {
  start();
  tracking->trackEvent(TallyoPlayerEvent::play);
  advance(10, 1);
  orvu::Lumeno::setEnableTallyo(false);
  tracking->trackEvent(TallyoPlayerEvent::pause);
  play(0, 2.0);
  tracking->setPerformancePatchFor(TallyoPerformanceMetric::rebufferCount, 4);
  advance(10, 2);
  EXPECT_EQ(eventNames(), std::vector<std::string>{"play"});
  EXPECT_EQ(document()["beats"].size(), 2u);
  expectAt("/coverage/coveredArray", Json::parse("[2, 0, 0]"));
  expectAt("/perf/rebufferCount", 4);
}

TEST_F(UpdateCycleTest, CoverageBlocksReachTheDocumentOnceEach) {
  start();
  play(0, 3.4);
  tracking->updatePlaybackProgress(at(19.0));
  play(19.5, 21.0);
  // A block the list does not have is not sent and stays queued.
  tracking->updateFields([](auto& f) { f.patchedCompressedArrayIndexes.push_back(7); });
  advance(10, 1);
  // Second 21 changes block 1 again after it was sent.
  play(21.5, 22.0);
  advance(10, 2);
  expectAt("/coverage/coveredArray", Json::parse("[4, 2, 0]"));
  const auto all = patches();
  ASSERT_EQ(all.size(), 2u);
  std::vector<std::string> paths;
  for (const auto& op : all[1]) paths.push_back(op["path"]);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/coverage/coveredArray/1"), 1);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/coverage/coveredArray/0"), 0);
  EXPECT_EQ(tracking->fields().patchedCompressedArrayIndexes, std::vector<std::int64_t>{7});
}

TEST_F(UpdateCycleTest, DebugLinesShowTheSentBlocksAndTheEmptiedMetricQueue) {
  // Set before the session starts and removed right after the update, so that later tests run
  // without debug lines.
  setenv("Lumeno_Debug_Logging", "1", 1);
  start();
  play(0, 1.0);
  tracking->setPerformancePatchFor(TallyoPerformanceMetric::rebufferCount, 1);
  // Created after the setup, so that only lines logged during the update are captured.
  testsupport::LogCapture log;
  advance(10, 1);
  unsetenv("Lumeno_Debug_Logging");
  const std::vector<std::string> expected = {
      "Removed index in patchedCompressedArrayIndexes updated value = []",
      R"(coveredArrayPatch created = [{"op":"replace","path":"/coverage/coveredArray/0","value":1}])",
      "TallyoTrackingManager.getPatchedDataStore() Updated Performance Metrices Patch is []"};
  std::vector<std::string> found;
  for (const auto& line : log.lines()) {
    for (const auto& text : expected) {
      if (line.find(text) != std::string::npos) found.push_back(text);
    }
  }
  // Comparing whole lists checks that each text was logged once and in this order, so the index
  // queue is already empty when the coverage patch is logged.
  EXPECT_EQ(found, expected);
}

// A position is named only when there are at least two qualities and one is active: the first in
// the list is lowest, the last highest, one between them middle, each with its bitrate. Otherwise
// the beat says auto and -1. A volume of 1 is sent as 1, while 0.5, 0 and a value that is not a
// number are sent as 0.
TEST_F(UpdateCycleTest, BeatQualityAndVolume) {
  const auto quality = [](std::uint64_t bitrate, bool active) {
    return std::make_shared<Quality>("r", bitrate, active, false, "u" + std::to_string(bitrate),
                                     std::nullopt, Quality::Resolution{});
  };
  // Equal bitrates: the position is by identity, not by value.
  const auto twin = quality(100, false);
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<Quality>> qualities;
    float volume;
    Json qp, qb, vo;
  };
  const std::vector<Case> cases = {
      {"none", {}, 1.0f, "auto", -1, 1},
      {"one active", {quality(100, true)}, 1.0f, "auto", -1, 1},
      {"volume not a number", {}, std::nanf(""), "auto", -1, 0},
      {"middle of three active",
       {quality(100, false), quality(200, true), quality(300, false)},
       0.5f,
       "middle",
       200,
       0},
      {"first active", {quality(100, true), quality(200, true)}, 0.0f, "lowest", 100, 0},
      {"last active, same bitrate as the first",
       {twin, quality(100, true)},
       1.0f,
       "highest",
       100,
       1},
      {"none active", {quality(100, false), quality(200, false)}, 1.0f, "auto", -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asset->setVideoQualities(c.qualities);
    player->setVolume(c.volume);
    start();
    advance(10, 1);
    const auto doc = document();
    ASSERT_EQ(doc["beats"].size(), 1u);
    const auto& beat = doc["beats"][0];
    EXPECT_EQ(beat["qp"], c.qp);
    EXPECT_EQ(beat["qb"], c.qb);
    EXPECT_EQ(beat["vo"], c.vo);
    EXPECT_EQ(beat["cc"], "");
    tracking->resetSession();
  }
}

}  // namespace
