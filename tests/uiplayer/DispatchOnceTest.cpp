#include "OrvuFramework/UIPlayer/Utils/DispatchOnce.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Platform/Dispatch/PerLaunch.hpp"

namespace orvu {
namespace {

TEST(DispatchOnce, EachInstanceRunsOneBlockOnce) {
  DispatchOnce first;
  DispatchOnce second;
  int runsFirst = 0;
  int runsSecond = 0;
  first.execute([&] { ++runsFirst; });
  first.execute([&] { ++runsFirst; });
  second.execute([&] { ++runsSecond; });
  second.execute([&] { ++runsFirst; });
  EXPECT_EQ(runsFirst, 1);
  EXPECT_EQ(runsSecond, 1);
}

TEST(DispatchOnce, ABlockMayRunAnotherInstancesBlock) {
  DispatchOnce outer;
  DispatchOnce inner;
  int innerRuns = 0;
  outer.execute([&] { inner.execute([&] { ++innerRuns; }); });
  inner.execute([&] { ++innerRuns; });
  EXPECT_EQ(innerRuns, 1);
}

TEST(DispatchOnce, RacingThreadsRunEachTokenOnce) {
  std::vector<DispatchOnce> instances(4);
  std::atomic<int> runs[4] = {};
  std::atomic<bool> go = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 4; ++i) instances[i].execute([&runs, i] { ++runs[i]; });
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  for (const auto& count : runs) EXPECT_EQ(count, 1);
}

// Like the screen that uses it, the shared instance belongs to one launch: a
// later launch in the same process runs its block again.
TEST(DispatchOnce, TheSharedInstanceIsOnePerLaunch) {
  EXPECT_EQ(&DispatchOnce::shared(), &DispatchOnce::shared());
  int runs = 0;
  DispatchOnce::shared().execute([&] { ++runs; });
  DispatchOnce::shared().execute([&] { ++runs; });
  EXPECT_EQ(runs, 1);
  platform::Launch::relaunchForTesting();
  DispatchOnce::shared().execute([&] { ++runs; });
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace orvu
