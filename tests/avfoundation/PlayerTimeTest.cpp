/*
 * Checks how a player's time moves, and what it reports at ticks, seeks, the end of an item,
 * failure and item changes. ReadyPlayer supplies a player with a ready item and a manual clock, so
 * playback time passes only through clock.advance() and the expected positions are exact sums.
 * Seek completions do not follow the clock: they are awaited by pumping the main queue. One test
 * builds its own player, because it needs an item that never becomes ready.
 */
#include <gtest/gtest.h>

#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "ReadyPlayer.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"

using namespace platform;
using mediatest::ReadyPlayer;
using testsupport::pumpMainUntil;

TEST(AVPlayer, TimeAdvancesByRateOnlyWhilePlaying) {
  ReadyPlayer p;
  p.clock.advance(5);
  EXPECT_DOUBLE_EQ(p.now(), 0);  // paused
  p.player->play();
  p.clock.advance(2);
  EXPECT_NEAR(p.now(), 2, 1e-6);
  // One second at rate 2 adds two, taking the time from 2 to 4.
  p.player->setRate(2);
  p.clock.advance(1);
  EXPECT_NEAR(p.now(), 4, 1e-6);
  // A stall stops time although the test leaves the rate at 2.
  p.item->setStalledForTesting(true);
  p.clock.advance(1);
  EXPECT_NEAR(p.now(), 4, 1e-6);
  // The stall is lifted before the pause, so the last check depends on the pause alone.
  p.item->setStalledForTesting(false);
  p.player->pause();
  p.clock.advance(3);
  EXPECT_NEAR(p.now(), 4, 1e-6);
}

TEST(AVPlayer, PeriodicObserversFireAtEachIntervalAndAfterSeeks) {
  ReadyPlayer p;
  std::vector<double> ticks;
  auto token = p.player->addPeriodicTimeObserver(CMTimeMakeWithSeconds(0.5, 1'000'000'000),
                                                 DispatchQueue::main(),
                                                 [&](CMTime t) { ticks.push_back(t.seconds()); });
  // Starting playback may itself cause ticks. They are flushed and cleared so that the next list
  // holds only those due at intervals.
  p.player->play();
  testsupport::pumpMain();
  ticks.clear();
  // Moving from 0 to 1.6 passes 0.5, 1.0 and 1.5; the next tick would be at 2.0.
  p.clock.advance(1.6);
  EXPECT_EQ(ticks, (std::vector<double>{0.5, 1.0, 1.5}));

  ticks.clear();
  bool finished = false;
  p.player->seek(CMTime(7, 1), [&](bool f) { finished = f; });
  ASSERT_TRUE(pumpMainUntil([&] { return finished; }));
  ASSERT_FALSE(ticks.empty());
  EXPECT_NEAR(ticks.front(), 7, 1e-6);  // fired once for the seek
  ticks.clear();
  // From 7 to 7.6 only 7.5 is passed.
  p.clock.advance(0.6);
  EXPECT_EQ(ticks, (std::vector<double>{7.5}));

  p.player->removeTimeObserver(token);
  ticks.clear();
  // From 7.6 to 8.6 an observer still registered would tick at 8.0 and 8.5; the pump also gives
  // late deliveries a chance to show up.
  p.clock.advance(1);
  testsupport::pumpMain();
  EXPECT_TRUE(ticks.empty());
}

TEST(AVPlayer, EndOfItemPausesAndPosts) {
  ReadyPlayer p;
  int ended = 0;
  // With no queue given, the block runs on the posting thread during the post, so the count can be
  // read right after the clock moves.
  auto observer = NotificationCenter::defaultCenter()->addObserver(
      std::string(AVPlayerItemDidPlayToEndTimeNotification), p.item, nullptr,
      [&](const Notification&) { ++ended; });
  p.player->seek(CMTime(9, 1));
  p.player->play();
  // Five seconds from 9 would reach 14, well past the end at 10, yet the end is posted once.
  p.clock.advance(5);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(p.player->rate(), 0.0f);
  EXPECT_NEAR(p.now(), 10, 1e-6);  // clamped to the duration
  // The default center outlives the test and the block refers to a local counter, so the
  // registration must not be left behind.
  NotificationCenter::defaultCenter()->removeObserver(observer);
}

TEST(AVPlayer, SeeksBeforeReadyWaitAndCanBeCancelledOrReplaced) {
  testsupport::ManualClock clock;
  auto loader = std::make_shared<mediatest::MemoryLoader>();
  // The playlist request is never answered, which keeps the item from becoming ready and both
  // seeks pending.
  loader->hang.push_back("lumenoMain://h/m.m3u8");
  auto asset = AVURLAsset::make(*URL::string("lumenoMain://h/m.m3u8"));
  asset->resourceLoader()->setDelegate(loader, DispatchQueue::make("loader"));
  auto item = AVPlayerItem::make(asset);
  auto player = AVPlayer::make(item);
  std::vector<std::string> results;
  player->seek(CMTime(3, 1),
               [&](bool f) { results.push_back(f ? "first done" : "first cancelled"); });
  player->seek(CMTime(4, 1),
               [&](bool f) { results.push_back(f ? "second done" : "second cancelled"); });
  // The first seek was already replaced by the second, so this cancels only the second. Both still
  // get a completion with finished false, in the order they were asked.
  item->cancelPendingSeeks();
  ASSERT_TRUE(pumpMainUntil([&] { return results.size() == 2; }));
  EXPECT_EQ(results, (std::vector<std::string>{"first cancelled", "second cancelled"}));
}

TEST(AVPlayer, FailureKnobAndExternalPlaybackAreObservable) {
  ReadyPlayer p;
  std::vector<AVPlayerItem::Status> statuses;
  auto token = p.item->observeStatus({.newValue = true},
                                     [&](const auto& c) { statuses.push_back(*c.newValue); });
  p.item->failForTesting(makeAVError(AVErrorRentalDurationExpired, "rental expired"));
  // Compared without pumping: the observer has run by the time failForTesting returns.
  EXPECT_EQ(statuses, (std::vector<AVPlayerItem::Status>{AVPlayerItem::Status::failed}));
  EXPECT_EQ(p.item->error()->code, -42800);
  p.player->play();
  p.clock.advance(1);
  EXPECT_DOUBLE_EQ(p.now(), 0);  // a failed item does not play

  std::vector<bool> external;
  auto ext = p.player->observeIsExternalPlaybackActive(
      {.initial = true, .newValue = true}, [&](const auto& c) { external.push_back(*c.newValue); });
  p.player->setUsesExternalPlaybackWhileExternalScreenIsActive(true);
  p.player->setExternalPlaybackActiveForTesting(true);
  // The list has the initial false and then true; allowing external playback on its own added no
  // entry.
  EXPECT_EQ(external, (std::vector<bool>{false, true}));
  EXPECT_TRUE(p.player->usesExternalPlaybackWhileExternalScreenIsActive());
}

TEST(AVPlayer, ReplacingTheItemReportsTheChange) {
  ReadyPlayer p;
  std::vector<std::shared_ptr<AVPlayerItem>> items;
  // The new value is an optional around a pointer, so removing the item arrives as a present value
  // that holds null.
  auto token = p.player->observeCurrentItem({.newValue = true},
                                            [&](const auto& c) { items.push_back(*c.newValue); });
  p.player->replaceCurrentItem(nullptr);
  EXPECT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0], nullptr);
  // With no current item the time reads as zero.
  EXPECT_DOUBLE_EQ(p.player->currentTime().seconds(), 0);
}
