// An older object's offline play on the main thread races the newer object's
// start on a thread of the host. Whichever comes first, the host hears the
// start's "downloading" once and nothing after it, and the newer object reads
// "downloading": the play's "not downloaded" of the missing copy comes wholly
// before the start, or the play finds the download under way and leaves it
// alone.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/OlderAssetObjectTest.hpp"
#include "tests/support/MainQueuePump.hpp"

namespace older_object_race {

using testsupport::pumpMain;
using testsupport::pumpMainUntil;
using State = orvu::OrvuAsset::DownloadState;
using Clock = std::chrono::steady_clock;

// Busy for `span`, to shift one side of the race against the other.
void spinFor(std::chrono::nanoseconds span) {
  const auto until = Clock::now() + span;
  while (Clock::now() < until) {
  }
}

class OlderObjectOfflineRaceTest : public e2e::OlderAssetObjectTest {};

TEST_F(OlderObjectOfflineRaceTest, AnOlderObjectsOfflinePlayNeverUndoesARacingStart) {
  keepTheKey();
  buildANewerObject();
  constexpr int kRounds = 300;
  // The offsets swept between the two calls, either side first.
  constexpr int kOffsets = 61;
  constexpr auto kStep = std::chrono::microseconds(1);
  int failedRounds = 0;
  std::string firstFailure;

  for (int round = 0; round < kRounds; ++round) {
    const auto offset = (round % kOffsets) - kOffsets / 2;
    const auto mark = statesHeard().size();
    std::atomic<bool> ready{false};
    std::atomic<bool> go{false};
    std::thread hostThread([&] {
      ready = true;
      const auto limit = Clock::now() + std::chrono::seconds(10);
      while (!go.load() && Clock::now() < limit) {
      }
      if (offset > 0) spinFor(offset * kStep);
      asset->startDownload(orvu::Token{kToken});
    });
    // Both sides running, then off together.
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (!ready.load() && Clock::now() < limit) {
    }
    go = true;
    if (offset < 0) spinFor(-offset * kStep);
    older->playOffline();
    hostThread.join();
    pumpMain();

    const auto states = statesHeardSince(mark);
    const auto stored = asset->downloadState();
    if (states != std::vector<std::string>{"downloading"} || stored != State::downloading) {
      if (failedRounds++ == 0) {
        firstFailure = "round " + std::to_string(round) + ": heard";
        for (const auto& state : states) firstFailure += " \"" + state + "\"";
        firstFailure += ", the newer object reads " + std::string(stored.rawValue());
      }
    }
    // Back to nothing for the next round.
    asset->cancelDownload();
    ASSERT_TRUE(pumpMainUntil([&] {
      return !taskMade() && packages().empty() && asset->getDownloadState() == State::notDownloaded;
    }));
    pumpMain();
  }
  EXPECT_EQ(failedRounds, 0) << "of " << kRounds << " rounds; first: " << firstFailure;
  waitUntilQuiet();
  expectNotDownloaded();
  // Each round's play was refused, as no copy was there.
  for (const auto& error : host->errors()) EXPECT_EQ(error.code, 3512);
  EXPECT_EQ(failures, std::vector<std::int64_t>{});
}

}  // namespace older_object_race
