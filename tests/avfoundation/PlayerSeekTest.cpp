// Seeks on a ready item: a newer seek answers the one it replaces with
// finished false; completions can come from another thread.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "ReadyPlayer.hpp"

using namespace platform;
using mediatest::ReadyPlayer;
using testsupport::pumpMainUntil;

namespace {

struct SeekScript {
  const char* name;
  // Seek targets in seconds, in order; a negative entry cancels the pending seeks,
  // a zero entry lets the main queue run first.
  std::vector<double> steps;
  std::vector<std::string> completions;  // "<target>:<finished>", in the order they ran
  double landsAt;
};

}  // namespace

TEST(AVPlayerSeek, ANewerSeekSupersedesOneNotYetCompleted) {
  const SeekScript scripts[] = {
      {"two in one turn", {3, 5}, {"3:false", "5:true"}, 5},
      {"three in one turn", {3, 4, 6}, {"3:false", "4:false", "6:true"}, 6},
      {"apart", {3, 0, 5}, {"3:true", "5:true"}, 5},
      {"cancelled", {3, -1}, {"3:false"}, 3},
      {"cancelled, then another", {3, -1, 7}, {"3:false", "7:true"}, 7},
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.name);
    ReadyPlayer p;
    std::vector<std::string> completions;
    for (double step : script.steps) {
      if (step < 0) {
        p.item->cancelPendingSeeks();
      } else if (step == 0) {
        testsupport::pumpMain();
      } else {
        p.player->seek(CMTime(static_cast<std::int64_t>(step), 1), [&completions, step](bool f) {
          completions.push_back(std::to_string(static_cast<int>(step)) + (f ? ":true" : ":false"));
        });
      }
    }
    ASSERT_TRUE(pumpMainUntil([&] { return completions.size() == script.completions.size(); }));
    testsupport::pumpMain();  // nothing more arrives
    EXPECT_EQ(completions, script.completions);
    EXPECT_DOUBLE_EQ(p.now(), script.landsAt);
  }
}

TEST(AVPlayerSeek, CompletionsCanArriveFromAnotherThread) {
  ReadyPlayer p;
  auto platformQueue = DispatchQueue::make("test.platform");
  p.item->setSeekCompletionQueueForTesting(platformQueue);
  std::mutex mutex;
  std::vector<std::string> completions;  // guarded by mutex
  auto record = [&](const char* name) {
    return [&, name](bool finished) {
      std::lock_guard lock(mutex);
      completions.push_back(std::string(name) + (finished ? ":true" : ":false") +
                            (platformQueue->isCurrent() ? "" : " (elsewhere)"));
    };
  };
  // Hold the platform's queue until both seeks are asked for, so that the
  // first cannot finish before the second supersedes it.
  std::promise<void> release;
  platformQueue->async([held = release.get_future().share()] { held.wait(); });
  p.player->seek(CMTime(2, 1), record("first"));
  p.player->seek(CMTime(4, 1), record("second"));
  release.set_value();
  ASSERT_TRUE(pumpMainUntil([&] {
    std::lock_guard lock(mutex);
    return completions.size() == 2;
  }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(completions, (std::vector<std::string>{"first:false", "second:true"}));
}

TEST(AVPlayerSeek, TolerancesAreRecordedAndTheSeekLandsOnItsTarget) {
  ReadyPlayer p;
  std::atomic<int> done = 0;
  p.player->seek(CMTime(7, 1), CMTime::positiveInfinity(), CMTime::positiveInfinity(),
                 [&](bool) { ++done; });
  p.player->seek(CMTime(3, 1), CMTime::zero(), CMTime::zero(), [&](bool) { ++done; });
  p.player->seek(CMTime(4, 1));
  ASSERT_TRUE(pumpMainUntil([&] { return done == 2; }));
  EXPECT_DOUBLE_EQ(p.now(), 4);

  auto requests = p.player->seekRequestsForTesting();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].time, CMTime(7, 1));
  EXPECT_TRUE(requests[0].toleranceBefore->isPositiveInfinity());
  EXPECT_TRUE(requests[0].toleranceAfter->isPositiveInfinity());
  EXPECT_EQ(requests[1].toleranceBefore, CMTime::zero());
  EXPECT_EQ(requests[1].toleranceAfter, CMTime::zero());
  EXPECT_FALSE(requests[2].toleranceBefore.has_value());  // a plain seek: the default
  EXPECT_FALSE(requests[2].toleranceAfter.has_value());
}
