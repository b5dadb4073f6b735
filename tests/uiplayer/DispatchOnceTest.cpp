#include "OrvuFramework/UIPlayer/Utils/DispatchOnce.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Platform/Dispatch/PerLaunch.hpp"

namespace orvu {
namespace {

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
  DispatchOnce::shared().execute([&] { ++runs; });
  EXPECT_EQ(runs, 2);
}

// The lock is held while a block runs, and a block may still run another
// instance's block.
TEST(DispatchOnce, ABlockMayRunAnotherInstancesBlock) {
  DispatchOnce& earlier = DispatchOnce::shared();
  platform::Launch::relaunchForTesting();
  DispatchOnce& later = DispatchOnce::shared();
  ASSERT_NE(&earlier, &later);
  int innerRuns = 0;
  earlier.execute([&] { later.execute([&] { ++innerRuns; }); });
  EXPECT_EQ(innerRuns, 1);
  later.execute([&] { ++innerRuns; });
  EXPECT_EQ(innerRuns, 1);
}

TEST(DispatchOnce, RacingThreadsRunTheBlockOnce) {
  DispatchOnce& once = DispatchOnce::shared();
  std::atomic<int> runs = 0;
  std::atomic<bool> go = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      once.execute([&] { ++runs; });
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace orvu
