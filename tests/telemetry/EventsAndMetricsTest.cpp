/*
 * Checks the events and performance metrics that TallyoTrackingManager gathers during a session.
 * Tests drive it by direct calls, through the player, or by a posted end-of-item notification, and
 * move a manual clock to make durations exact. Results are read from a copy of its fields: events
 * wait in pendingEvents, while metrics appear both as values in performanceMetrices and as JSON
 * Patch operations in performanceMetricesPatch. A session must have been created before events are
 * queued, which the fixture does for each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/NetworkManager.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Models/Meta.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "tests/support/AnalyticsCheck.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"
#include "tests/support/TempHome.hpp"

namespace {

using Json = nlohmann::json;
using orvu::TallyoPerformanceMetric;
using orvu::TallyoPlayerEvent;
using orvu::TallyoTrackingManager;
using Fields = TallyoTrackingManager::Fields;

// A session whose document goes nowhere (no analytics address answers), on
// the manual clock.
class EventsTest : public testsupport::TempHomeTest {
 protected:
  // The address is set before the session starts, so that the session never has a usable one. The
  // asset has to exist before it is handed over.
  void SetUp() override {
    orvu::NetworkManager::setAnalyticsBaseAddress("not a url");
    asset = orvu::OrvuAssetBuilder::build("video-1", orvu::Meta_MetadataTable());
    tracking->createSessionForAsset(asset, player, orvu::TallyoSourceType::streaming);
  }

  // Names of the events still queued, oldest first.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : tracking->fields().pendingEvents) out.push_back(e["name"]);
    return out;
  }
  // The patch list as one JSON array, so a test can compare it with a literal in a single step.
  Json perf() const { return Json(tracking->fields().performanceMetricesPatch); }

  // Declared first, so it is constructed before the members below and destroyed after them.
  testsupport::ManualClock clock;
  std::shared_ptr<orvu::OrvuAsset> asset;
  std::shared_ptr<platform::AVPlayer> player = platform::AVPlayer::make();
  std::shared_ptr<TallyoTrackingManager> tracking = TallyoTrackingManager::shared();
};

TEST(TallyoPlayerEventNames, CodesAndNamesInOrder) {
  const auto& names = testsupport::analyticsEventNames();
  ASSERT_EQ(names.size(), 26u);
  // The position in the list is the case's numeric code. Inserting a name in the middle shifts the
  // codes after it and breaks this test.
  for (std::size_t code = 0; code < names.size(); ++code) {
    TallyoPlayerEvent event(static_cast<TallyoPlayerEvent::Case>(code));
    EXPECT_EQ(event.rawValue(), names[code]) << code;
    EXPECT_EQ(TallyoPlayerEvent::fromRawValue(names[code]), event);
  }
  // The lookup is case-sensitive: the queued name is "play", and "Play" gives no event.
  EXPECT_EQ(TallyoPlayerEvent::fromRawValue("Play"), std::nullopt);
}

TEST_F(EventsTest, RecordsAndTheirFlags) {
  clock.advance(1.5);
  tracking->trackEvent(TallyoPlayerEvent::qualityChange);
  tracking->trackEvent(TallyoPlayerEvent::rateChange, Json{{"rate", 1.5}});
  const auto events = tracking->fields().pendingEvents;
  ASSERT_EQ(events.size(), 2u);
  // Event times are whole milliseconds since the session began, so 1.5 s gives 1500. An event
  // tracked without a payload has no "payload" key, not a null one.
  EXPECT_EQ(events[0], (Json{{"name", "qualityChange"}, {"time", 1500}}));
  EXPECT_EQ(events[1],
            (Json{{"name", "rateChange"}, {"time", 1500}, {"payload", {{"rate", 1.5}}}}));

  struct Step {
    TallyoPlayerEvent event;
    bool idle, waiting;
  };
  // Within a sequence the flags carry over from step to step. Pause sets idle alone, while ended
  // and error set both flags. A following play or load clears the waiting flag but leaves the
  // session idle.
  const std::vector<std::vector<Step>> sequences = {
      {{TallyoPlayerEvent::pause, true, false},
       {TallyoPlayerEvent::seeking, true, false},
       {TallyoPlayerEvent::seeked, true, false}},
      {{TallyoPlayerEvent::ended, true, true}, {TallyoPlayerEvent::play, true, false}},
      {{TallyoPlayerEvent::error, true, true}, {TallyoPlayerEvent::load, true, false}},
  };
  for (const auto& sequence : sequences) {
    // Both flags start cleared, so a true value after the first step comes from that step and not
    // from the sequence before.
    tracking->updateFields([](Fields& f) {
      f.isIdle = false;
      f.shouldWaitForNewEventToResume = false;
    });
    for (const Step& step : sequence) {
      tracking->updateFields([](Fields&) {});
      tracking->trackEvent(step.event);
      const auto f = tracking->fields();
      EXPECT_EQ(f.isIdle, step.idle) << step.event.rawValue();
      EXPECT_EQ(f.shouldWaitForNewEventToResume, step.waiting) << step.event.rawValue();
      // The update interval stays 10 whatever the flags are.
      EXPECT_EQ(TallyoTrackingManager::sessionUpdateInterval(), 10);
    }
  }
}

TEST_F(EventsTest, SwitchedOffQueuesNothingAndTouchesNoFlag) {
  orvu::Lumeno::setEnableTallyo(false);
  tracking->trackEvent(TallyoPlayerEvent::pause);
  tracking->trackEvent(TallyoPlayerEvent::ended);
  // The end of the item comes in by its own method, which has to respect the switch as trackEvent
  // does.
  tracking->playerItemDidReachEnd();
  const auto f = tracking->fields();
  EXPECT_TRUE(f.pendingEvents.empty());
  EXPECT_FALSE(f.isIdle);
  EXPECT_FALSE(f.shouldWaitForNewEventToResume);
  orvu::Lumeno::setEnableTallyo(true);
}

TEST_F(EventsTest, NoSessionEverNoEvent) {
  // A separate instance is needed, because the fixture has already started a session on the shared
  // one.
  auto fresh = std::make_shared<TallyoTrackingManager>();
  fresh->trackEvent(TallyoPlayerEvent::play);
  EXPECT_TRUE(fresh->fields().pendingEvents.empty());
  // After a reset the last session's start still counts.
  tracking->resetSession();
  tracking->trackEvent(TallyoPlayerEvent::play);
  EXPECT_EQ(names(), std::vector<std::string>{"play"});
}

// Sessions started from two threads at once: a reset leaves no end-of-item
// observer behind, and a live session has exactly one.
TEST_F(EventsTest, OverlappingStartsLeaveOneEndOfItemObserver) {
  // Posts the notification the way the player framework would, so one "ended" event is queued for
  // each observer still registered.
  auto endOfItem = [] {
    platform::NotificationCenter::defaultCenter()->post(
        platform::AVPlayerItemDidPlayToEndTimeNotification);
  };
  auto endedCount = [&] {
    const auto all = names();
    return std::count(all.begin(), all.end(), "ended");
  };
  std::vector<std::thread> starters;
  for (int t = 0; t < 2; ++t) {
    starters.emplace_back([&] {
      // Together the threads make 100 starts, each replacing the session before it. An observer
      // that a replaced session left behind would show as a second "ended" event below.
      for (int i = 0; i < 50; ++i)
        tracking->createSessionForAsset(asset, player, orvu::TallyoSourceType::streaming);
    });
  }
  for (auto& starter : starters) starter.join();
  endOfItem();
  EXPECT_EQ(endedCount(), 1);

  tracking->resetSession();
  endOfItem();
  // Zero also means the reset dropped the "ended" event queued before it, not merely that no new
  // one came.
  EXPECT_EQ(endedCount(), 0);
}

TEST_F(EventsTest, StatusChangesOfThePlayer) {
  tracking->playerDidLoad();
  EXPECT_TRUE(tracking->fields().isLoaded);
  // The join time is 0 because the manual clock has not moved since the session was created.
  EXPECT_EQ(perf(), (Json{{{"op", "replace"}, {"path", "/perf/joinTime"}, {"value", 0}}}));
  // Without an item the player waits as soon as it is asked to play.
  player->play();
  ASSERT_EQ(player->timeControlStatus(),
            platform::AVPlayer::TimeControlStatus::waitingToPlayAtSpecifiedRate);
  clock.advance(0.3);
  player->pause();
  // Told again of the status it already handled: nothing.
  tracking->handleTimeControlStatusChange(player);
  // A second "pause" at the end would mean that the repeated status was handled again.
  EXPECT_EQ(names(), (std::vector<std::string>{"load", "bufferStart", "bufferStop", "pause"}));
  const auto f = tracking->fields();
  EXPECT_EQ(f.playerStatus, 2);
  // The 0.3 s between play() and pause() count as rebuffering, and the same 300 ms is the payload
  // of bufferStop, the third event.
  EXPECT_EQ(f.totalReBufferTime, 300);
  EXPECT_EQ(f.pendingEvents[2]["payload"], (Json{{"time", 300}}));
  // The waiting status leaves the player status as it was.
  player->play();
  EXPECT_EQ(tracking->fields().playerStatus, 2);
  tracking->playerItemDidReachEnd();
  EXPECT_EQ(tracking->fields().playerStatus, 3);
  EXPECT_EQ(names().back(), "ended");
}

TEST_F(EventsTest, RebufferingMetrics) {
  tracking->playerDidLoad();
  // Ten seconds of play, set by hand, give the rate and the ratio something to divide by.
  tracking->updateFields([](Fields& f) { f.totalPlayed = 10; });
  for (double wait : {0.3, 1.2, 0.1}) {
    tracking->handleBufferStart();
    clock.advance(wait);
    tracking->handleBufferStop();
  }
  const auto f = tracking->fields();
  // Waits of 300, 1200 and 100 ms: three in number, the longest 1200, together 1600. The rate is
  // the count over the seconds played, 3 / 10.
  EXPECT_EQ(f.performanceMetrices["rebufferCount"], 3);
  EXPECT_EQ(f.performanceMetrices["maxRebufferTime"], 1200);
  EXPECT_EQ(f.totalReBufferTime, 1600);
  EXPECT_EQ(f.performanceMetrices["rebufferRate"].get<float>(), 0.3f);
  // A float 0.3 widened to double would print as 0.30000001192092896, so the stored number has to
  // be one that prints as its short form.
  EXPECT_EQ(f.performanceMetrices["rebufferRate"].dump(), "0.3");
  // One operation per metric, the join time's included.
  std::vector<std::string> paths;
  for (const auto& op : f.performanceMetricesPatch) paths.push_back(op["path"]);
  // Sorted because this test cares which operations are queued, not in what order. Three waits
  // still leave one operation per metric, as a newer value takes the place of the older.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"/perf/joinTime", "/perf/maxRebufferTime",
                                             "/perf/rebufferCount", "/perf/rebufferRate",
                                             "/perf/rebufferTimeRatio"}));
  // Session time in milliseconds is the time played, the join time and the rebuffering added up:
  // 11600.
  EXPECT_EQ(tracking->getTotalSessionTime(), 10'000 + 0 + 1600);
  // About 0.138, worked out in float like the value it is compared with, since the comparison is
  // exact.
  const float ratio = 1600.0f / 11600.0f;
  EXPECT_EQ(f.performanceMetrices["rebufferTimeRatio"].get<float>(), ratio);
}

TEST_F(EventsTest, TwoWaitsGiveTheFiguresOfTheirSum) {
  tracking->playerDidLoad();
  tracking->updateFields([](Fields& f) { f.totalPlayed = 10; });
  for (double wait : {0.3, 1.2}) {
    tracking->handleBufferStart();
    clock.advance(wait);
    tracking->handleBufferStop();
  }
  const auto f = tracking->fields();
  EXPECT_EQ(f.performanceMetrices["rebufferCount"], 2);
  EXPECT_EQ(f.performanceMetrices["maxRebufferTime"], 1200);
  // Two waits over ten seconds played.
  EXPECT_EQ(f.performanceMetrices["rebufferRate"].dump(), "0.2");
  EXPECT_EQ(f.totalReBufferTime, 1500);
  // The join time and four rebuffering metrics, not one set for each wait.
  EXPECT_EQ(f.performanceMetricesPatch.size(), 5u);
}

TEST_F(EventsTest, WaitsThatAreNoRebuffering) {
  struct Case {
    const char* name;
    bool loaded, seeking;
  };
  for (const Case c : {Case{"before load", false, false}, Case{"while seeking", true, true}}) {
    SCOPED_TRACE(c.name);
    // Sets the state of the case and clears both queues, so that what is found afterwards was
    // added by this wait.
    tracking->updateFields([&](Fields& f) {
      f.isLoaded = c.loaded;
      f.isSeeking = c.seeking;
      f.pendingEvents.clear();
      f.performanceMetricesPatch.clear();
    });
    tracking->handleBufferStart();
    clock.advance(0.5);
    tracking->handleBufferStop();
    EXPECT_TRUE(tracking->fields().pendingEvents.empty());
    EXPECT_TRUE(tracking->fields().performanceMetricesPatch.empty());
  }
}

TEST_F(EventsTest, WaitBeforeAnythingPlayedQueuesNoRateNorRatio) {
  tracking->playerDidLoad();
  tracking->handleBufferStart();
  clock.advance(0.2);
  tracking->handleBufferStop();
  std::vector<std::string> paths;
  for (const auto& op : tracking->fields().performanceMetricesPatch) paths.push_back(op["path"]);
  // Compared unsorted: operations stand in the order they were first queued. The count and the
  // longest wait need no playing time, so they are queued even now.
  EXPECT_EQ(paths, (std::vector<std::string>{"/perf/joinTime", "/perf/rebufferCount",
                                             "/perf/maxRebufferTime"}));
}

TEST_F(EventsTest, MeanSeekTime) {
  struct Case {
    std::vector<double> seeks;
    std::int64_t mean;
  };
  // 100 and 250 ms average 175. 100 and 101 ms average 100.5, which is stored as 100.
  for (const Case& c : {Case{{0.1, 0.25}, 175}, Case{{0.1, 0.101}, 100}}) {
    tracking->resetSession();
    // The mean divides by the number of seeks, so the count must begin at zero for the second case
    // as well.
    tracking->updateFields([](Fields& f) { f.seekCounter = 0; });
    for (double seek : c.seeks) {
      // Stands in for the start of a seek: handleSeekEnd measures from seekStartTime and clears
      // isSeeking.
      tracking->updateFields([&](Fields& f) {
        f.isSeeking = true;
        f.seekStartTime = platform::Date::now();
      });
      clock.advance(seek);
      tracking->handleSeekEnd();
    }
    const auto f = tracking->fields();
    EXPECT_EQ(f.performanceMetrices["meanSeekTime"], c.mean);
    EXPECT_FALSE(f.isSeeking);
    // The second seek's mean replaces the first one's operation, so the update carries just the
    // latest value.
    ASSERT_EQ(f.performanceMetricesPatch.size(), 1u);
    EXPECT_EQ(f.performanceMetricesPatch[0]["value"], c.mean);
    EXPECT_EQ(f.pendingEvents.back()["name"], "seeked");
  }
}

TEST_F(EventsTest, PatchRemovalKeepsOperationsWithoutATextPath) {
  tracking->updateFields([](Fields& f) {
    // The numeric path is the trap: reading it as a string would make the JSON library throw, so
    // the search for a metric's path has to check the kind first.
    f.performanceMetricesPatch = {{{"op", "replace"}, {"path", 5}},
                                  {{"op", "replace"}, {"path", "/perf/rebufferCount"}}};
  });
  tracking->setPerformancePatchFor(TallyoPerformanceMetric::rebufferCount, 7);
  tracking->removePerformancePatchFor(TallyoPerformanceMetric::rebufferCount);
  // No rebufferCount operation is left, neither the one placed by hand nor the one with value 7,
  // and the odd entry is untouched.
  EXPECT_EQ(perf(), (Json{{{"op", "replace"}, {"path", 5}}}));
}

TEST_F(EventsTest, EventsFromSeveralQueuesKeepEachQueuesOrder) {
  constexpr int kPerQueue = 200;
  const std::vector<TallyoPlayerEvent> senders = {TallyoPlayerEvent::manifestLoaded,
                                                  TallyoPlayerEvent::licenseRequestCompleted,
                                                  TallyoPlayerEvent::certificateRequestCompleted};
  std::vector<std::thread> threads;
  for (auto event : senders) {
    // The event is captured by value, because the loop variable is gone by the time the thread may
    // read it.
    threads.emplace_back([&, event] {
      for (int i = 0; i < kPerQueue; ++i) tracking->trackEvent(event, Json{{"n", i}});
    });
  }
  for (auto& t : threads) t.join();
  std::map<std::string, int> next;
  for (const auto& e : tracking->fields().pendingEvents) {
    const std::string name = e["name"];
    // Threads may interleave freely, but the events of one name must count 0, 1, 2 and so on. A
    // name's counter starts at 0 on first use.
    EXPECT_EQ(e["payload"]["n"], next[name]++) << name;
  }
  // The order check alone would miss events lost at the end of a run; a final count of 200 per
  // name rules that out.
  for (auto event : senders) EXPECT_EQ(next[std::string(event.rawValue())], kPerQueue);
}

}  // namespace
