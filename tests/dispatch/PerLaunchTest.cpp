/*
 * Exercises how per-launch values and queued work behave across Launch::relaunchForTesting(),
 * which stands in for a process restart inside one process. Each test sets up state, relaunches,
 * then compares what the old and the new launch see. Values are compared by address, since an
 * equal value alone would not show which launch made it.
 */
#include "Platform/Dispatch/PerLaunch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchSemaphore.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"

using platform::Clock;
using platform::DispatchQueue;
using platform::Launch;
using platform::PerLaunch;

TEST(PerLaunch, ARelaunchMakesTheValueAfreshAndKeepsTheEarlierOne) {
  static auto* value = new PerLaunch<std::string>([] { return std::string("made"); });
  auto& first = value->get();
  first = "changed";
  EXPECT_EQ(&value->get(), &first);

  Launch::relaunchForTesting();
  auto& second = value->get();
  EXPECT_EQ(second, "made");
  EXPECT_NE(&second, &first);
  EXPECT_EQ(first, "changed");  // still there for whoever holds it
}

TEST(PerLaunch, WorkKeepsTheLaunchOfTheCodeThatQueuedIt) {
  // Static, so the queued lambdas can use it without a capture, and never deleted, so a late item
  // still finds it.
  static auto* value = new PerLaunch<int>;
  int* earlier = &value->get();
  auto queue = DispatchQueue::make("test.launch");
  auto gate = std::make_shared<platform::DispatchSemaphore>(0);
  auto seen = std::make_shared<std::atomic<int*>>(nullptr);
  // Blocks the queue until the signal, so the next item runs only after the relaunch though it was
  // queued before.
  queue->async([gate] { gate->wait(); });
  queue->async([seen] {
    // Also what this item queues in turn, wherever it runs.
    DispatchQueue::global()->async([seen] { seen->store(&value->get()); });
  });

  Launch::relaunchForTesting();
  int* later = &value->get();
  EXPECT_NE(later, earlier);
  gate->signal();
  queue->sync([] {});
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return seen->load() != nullptr; }));
  EXPECT_EQ(seen->load(), earlier);
}

TEST(PerLaunch, ARelaunchDropsWaitingWorkAndRunsTheClockReal) {
  testsupport::ManualClock clock;
  auto ran = std::make_shared<std::atomic<int>>(0);  // shared: safe should an item run late
  DispatchQueue::main()->async([ran] { ++*ran; });
  DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + 1, [ran] { ++*ran; });
  DispatchQueue::global()->asyncAfter(platform::DispatchTime::now() + 2, [ran] { ++*ran; });

  Launch::relaunchForTesting();
  // The manual clock object is still in scope here, so the relaunch itself ended manual time.
  EXPECT_FALSE(Clock::isManual());
  EXPECT_EQ(Clock::pendingCount(), 0u);
  EXPECT_EQ(DispatchQueue::main()->drain(), 0u);
  EXPECT_EQ(ran->load(), 0);
}
