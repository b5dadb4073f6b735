/*
 * Checks delayed work and timers under a clock that moves only when told to, and once under real
 * time. While a ManualClock is in scope, advance() runs what falls due in deadline order,
 * whichever queue it belongs to, so results can be checked right after the call without waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Timer.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"

using platform::Clock;
using platform::DispatchQueue;
using platform::DispatchTime;
using platform::Timer;

TEST(ManualClock, FiresDueWorkInDeadlineOrderAcrossQueues) {
  testsupport::ManualClock clock;
  auto serial = DispatchQueue::make("test.serial");
  std::vector<std::string> order;  // written only by one item at a time
  auto start = DispatchTime::now();
  // Scheduled out of deadline order and on three kinds of queue, so neither insertion order nor
  // queue can explain the expected sequence.
  DispatchQueue::main()->asyncAfter(start + 3, [&] { order.push_back("main@3"); });
  serial->asyncAfter(start + 1, [&] { order.push_back("serial@1"); });
  DispatchQueue::global()->asyncAfter(start + 2, [&] { order.push_back("global@2"); });
  // Still pending when the test ends: cancelled then, as it refers to `order`.
  auto late = platform::DispatchWorkItem::make([&] { order.push_back("main@10"); });
  DispatchQueue::main()->asyncAfter(start + 10, late);

  clock.advance(0.5);
  EXPECT_TRUE(order.empty());
  // Brings the total to exactly 3 s: work due at the very moment the clock reaches is run.
  clock.advance(2.5);
  EXPECT_EQ(order, (std::vector<std::string>{"serial@1", "global@2", "main@3"}));
  EXPECT_DOUBLE_EQ(clock.now() - start.seconds, 3.0);
  EXPECT_EQ(Clock::pendingCount(), 1u);
  late->cancel();
}

TEST(ManualClock, TimerChainIsDeterministic) {
  testsupport::ManualClock clock;
  std::vector<double> fired;
  // Each firing schedules the next one-shot timer; a chain of 4 within 10 s.
  std::function<void()> arm;
  std::vector<std::shared_ptr<Timer>> timers;
  arm = [&] {
    timers.push_back(Timer::scheduledTimer(2.0, false, [&](Timer&) {
      fired.push_back(Clock::now());
      // Arms the next timer while advance() is still running. Deadlines at 2, 4, 6 and 8 s all
      // fall within the one 10 s step, and each starts from the previous firing time rather than
      // the step's end.
      if (fired.size() < 4) arm();
    }));
  };
  double t0 = clock.now();
  arm();
  clock.advance(10);
  ASSERT_EQ(fired.size(), 4u);
  for (size_t i = 0; i < fired.size(); ++i) EXPECT_DOUBLE_EQ(fired[i] - t0, 2.0 * (i + 1));
}

TEST(ManualClock, RepeatingTimerKeepsCadenceAndStopsWhenInvalidated) {
  testsupport::ManualClock clock;
  int count = 0;
  auto timer = Timer::scheduledTimer(10, true, [&](Timer& t) {
    if (++count == 3) t.invalidate();
  });
  // Fires at 10 and 20 s; the 5 s left over count toward the third firing at 30 s.
  clock.advance(25);
  EXPECT_EQ(count, 2);
  // Room for many more firings, but the timer invalidates itself on the third and leaves nothing
  // pending.
  clock.advance(100);
  EXPECT_EQ(count, 3);
  EXPECT_FALSE(timer->isValid());
  EXPECT_EQ(Clock::pendingCount(), 0u);
}

TEST(ManualClock, CancelledWorkItemDoesNotRun) {
  testsupport::ManualClock clock;
  bool ran = false;
  auto item = platform::DispatchWorkItem::make([&] { ran = true; });
  DispatchQueue::main()->asyncAfter(DispatchTime::now() + 1, item);
  item->cancel();
  clock.advance(5);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(item->isCancelled());
}

TEST(ManualClock, WallClockMovesWithIt) {
  testsupport::ManualClock clock(1'000'000);
  EXPECT_DOUBLE_EQ(Clock::wallNow(), 1'000'000);
  clock.advance(90);
  EXPECT_DOUBLE_EQ(Clock::wallNow(), 1'000'090);
}

TEST(RealClock, AsyncAfterFiresOnTheMainQueue) {
  std::atomic<bool> fired{false};
  // No ManualClock exists here, so the 20 ms pass in real time and the main queue must be pumped
  // for the item to run.
  DispatchQueue::main()->asyncAfter(DispatchTime::now() + 0.02, [&] {
    EXPECT_TRUE(DispatchQueue::isMainThread());
    fired = true;
  });
  EXPECT_TRUE(testsupport::pumpMainUntil([&] { return fired.load(); }));
}
