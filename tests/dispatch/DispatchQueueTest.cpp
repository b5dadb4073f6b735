#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Dispatch/DispatchOnce.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchSemaphore.hpp"
#include "Platform/Dispatch/OperationQueue.hpp"
#include "tests/support/MainQueuePump.hpp"

using platform::DispatchQueue;
using platform::DispatchSemaphore;
using platform::OperationQueue;

TEST(DispatchQueue, SerialQueueRunsItemsInOrderOneAtATime) {
  auto queue = DispatchQueue::make("test.serial");
  std::vector<int> seen;
  std::atomic<int> inside{0};
  for (int i = 0; i < 200; ++i) {
    queue->async([&, i] {
      EXPECT_EQ(inside.fetch_add(1), 0);
      EXPECT_TRUE(queue->isCurrent());
      seen.push_back(i);
      inside.fetch_sub(1);
    });
  }
  queue->sync([] {});
  ASSERT_EQ(seen.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
}

// Serial queues made one after another (one per playback) reuse the threads
// of those that are gone: each item still sees its own queue as current, and
// dropping a queue still returns only once its waiting items ran.
TEST(DispatchQueue, SerialQueuesMadeInTurnRunTheirOwnItemsBeforeTheyAreDropped) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    auto queue = DispatchQueue::make("test.turn");
    const DispatchQueue* raw = queue.get();
    EXPECT_TRUE(queue->sync([&] { return DispatchQueue::current().get() == raw; }));
    DispatchSemaphore gate(0);
    std::atomic<int> ran{0};
    queue->async([&] {
      gate.wait();
      ++ran;
    });
    for (int i = 0; i < 3; ++i) queue->async([&] { ++ran; });
    gate.signal();
    queue.reset();
    EXPECT_EQ(ran.load(), 4);
  }
}

// The last reference dropped by the queue's own item: the drop cannot wait
// for that item, and the queue's later items still run.
TEST(DispatchQueue, ASerialQueueDroppedByItsOwnItemGoesOn) {
  auto done = std::make_shared<DispatchSemaphore>(0);
  auto gate = std::make_shared<DispatchSemaphore>(0);
  auto queue = DispatchQueue::make("test.self-dropped");
  queue->async([gate, kept = queue]() mutable {
    gate->wait();
    kept.reset();  // the last reference
  });
  queue->async([done] { done->signal(); });
  queue.reset();
  gate->signal();
  EXPECT_EQ(done->wait(10.0), platform::DispatchTimeoutResult::success);
}

TEST(DispatchQueue, MainQueueRunsOnlyWhenPumpedOnTheMainThread) {
  EXPECT_TRUE(DispatchQueue::isMainThread());
  std::atomic<int> ran{0};
  std::thread other([&] {
    DispatchQueue::main()->async([&] {
      EXPECT_TRUE(DispatchQueue::isMainThread());
      EXPECT_TRUE(DispatchQueue::main()->isCurrent());
      ++ran;
    });
  });
  other.join();
  EXPECT_EQ(ran.load(), 0);
  EXPECT_TRUE(testsupport::pumpMainUntil([&] { return ran.load() == 1; }));
}

TEST(DispatchQueue, SyncReturnsValueAndNeverDeadlocksOnItsOwnQueue) {
  auto queue = DispatchQueue::make("test.serial");
  int value = queue->sync([&] { return queue->sync([] { return 41; }) + 1; });
  EXPECT_EQ(value, 42);
  EXPECT_EQ(DispatchQueue::main()->sync([] { return 7; }), 7);  // from the main thread
}

// `blocked` items that wait, then the item that releases them: the pool must
// grow for it. Whether every item finished within the bound.
bool blockedGlobalItemsAllFinish(int blocked) {
  // Shared, so that items still blocked after a failure never touch a
  // semaphore that is gone.
  auto gate = std::make_shared<DispatchSemaphore>(0);
  auto done = std::make_shared<DispatchSemaphore>(0);
  for (int i = 0; i < blocked; ++i) {
    DispatchQueue::global(DispatchQueue::QoS::background)->async([gate, done] {
      gate->wait();
      done->signal();
    });
  }
  DispatchQueue::global(DispatchQueue::QoS::userInitiated)->async([gate, blocked] {
    for (int i = 0; i < blocked; ++i) gate->signal();
  });
  for (int i = 0; i < blocked; ++i) {
    if (done->wait(10.0) != platform::DispatchTimeoutResult::success) return false;
  }
  return true;
}

TEST(DispatchQueue, BlockedGlobalItemsDoNotStarveOthers) {
  // More items than cores; then, with the workers of the first rounds idle,
  // more items than there are idle workers: each idle worker takes only one.
  EXPECT_TRUE(blockedGlobalItemsAllFinish(32));
  EXPECT_TRUE(blockedGlobalItemsAllFinish(1));
  EXPECT_TRUE(blockedGlobalItemsAllFinish(64));
}

TEST(DispatchSemaphore, TimesOutAndCounts) {
  DispatchSemaphore sem(1);
  EXPECT_EQ(sem.wait(0.0), platform::DispatchTimeoutResult::success);
  EXPECT_EQ(sem.wait(0.01), platform::DispatchTimeoutResult::timedOut);
  EXPECT_FALSE(sem.signal());
  sem.wait();
}

TEST(DispatchOnce, RunsOnceAcrossThreads) {
  platform::DispatchOnce once;
  std::atomic<int> runs{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { once.perform([&] { ++runs; }); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(runs.load(), 1);
}

TEST(OperationQueue, RespectsMaxConcurrentAndKnowsCurrent) {
  auto queue = OperationQueue::make("test.ops");
  queue->setMaxConcurrentOperationCount(2);
  std::atomic<int> running{0}, peak{0}, finished{0};
  for (int i = 0; i < 20; ++i) {
    queue->addOperation([&] {
      EXPECT_EQ(OperationQueue::current(), queue);
      int now = ++running;
      int seen = peak.load();
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::yield();
      --running;
      ++finished;
    });
  }
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(finished.load(), 20);
  EXPECT_LE(peak.load(), 2);
  EXPECT_EQ(OperationQueue::current(), nullptr);
}

TEST(OperationQueue, MainOperationQueueRunsOneAtATimeOnTheMainQueue) {
  auto main = OperationQueue::main();
  EXPECT_EQ(main->underlyingQueue(), DispatchQueue::main());
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) {
    main->addOperation([&, i] {
      EXPECT_TRUE(DispatchQueue::isMainThread());
      EXPECT_EQ(OperationQueue::current(), OperationQueue::main());
      order.push_back(i);
    });
  }
  EXPECT_TRUE(testsupport::pumpMainUntil([&] { return order.size() == 5; }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}
