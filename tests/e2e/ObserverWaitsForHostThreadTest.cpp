// A host whose observer, on the main thread, hands a download call to a thread
// of its own and waits for it (as a host that keeps its download bookkeeping
// on a queue of its own and calls into it synchronously): the call returns
// while the observer waits, and the download then ends as the call says.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/DownloadHostTest.hpp"
#include "tests/support/MainQueuePump.hpp"

namespace {

using testsupport::pumpMain;
using testsupport::pumpMainUntil;

// How long the observer waits for the host thread: a loaded machine runs this
// build slowly, and a call that waits for the observer never returns.
constexpr std::chrono::seconds kObserverWaitBound{20};

enum class HostCall { cancel, pause, remove };
enum class ObserverMoment { firstProgress, firstDownloaded };
// What the download comes to.
enum class DownloadEnd { notDownloaded, downloaded, pausedThenDownloaded };

struct ObserverWaitCase {
  const char* name;
  HostCall call;
  ObserverMoment moment;
  DownloadEnd end;
  std::vector<std::string> states;  // every state the host hears, in order
};

void PrintTo(const ObserverWaitCase& c, std::ostream* out) {
  *out << c.name;
}

class ObserverWaitsForHostThreadTest : public e2e::DownloadHostTest,
                                       public testing::WithParamInterface<ObserverWaitCase> {
 protected:
  void TearDown() override {
    onProgress = nullptr;
    onState = nullptr;
    // A call that never returned in time is still to be joined.
    if (hostThread_.joinable()) hostThread_.join();
    DownloadHostTest::TearDown();
  }

  // On a thread of the host; the observer that calls this waits for it, with
  // a bound, and notes whether it returned in time.
  void callOnAHostThreadAndWait(HostCall call) {
    std::promise<void> returned;
    auto done = returned.get_future();
    hostThread_ = std::thread([this, call, returned = std::move(returned)]() mutable {
      switch (call) {
        case HostCall::cancel:
          asset->cancelDownload();
          break;
        case HostCall::pause:
          asset->pauseDownload();
          break;
        case HostCall::remove:
          asset->deleteDownload();
          break;
      }
      returned.set_value();
    });
    callReturned_ = done.wait_for(kObserverWaitBound) == std::future_status::ready;
  }

  std::vector<std::string> heardStates() {
    std::lock_guard lock(heardMutex);
    return heard;
  }

  std::thread hostThread_;
  std::optional<bool> callReturned_;  // main thread
};

TEST_P(ObserverWaitsForHostThreadTest, TheCallReturnsWhileTheObserverWaits) {
  const auto& c = GetParam();
  auto once = [this, call = c.call] {
    if (!callReturned_) callOnAHostThreadAndWait(call);
  };
  if (c.moment == ObserverMoment::firstProgress) {
    onProgress = [once](double) { once(); };
  } else {
    onState = [once](const std::string& state) {
      if (state == "downloaded") once();
    };
  }
  start();
  ASSERT_TRUE(pumpMainUntil([&] { return callReturned_.has_value(); }));
  EXPECT_TRUE(*callReturned_) << "the host thread's call waited for the observer";
  hostThread_.join();

  auto states = c.states;
  switch (c.end) {
    case DownloadEnd::notDownloaded:
      EXPECT_TRUE(pumpMainUntil([] { return !taskMade(); }));
      pumpMain();
      expectNotDownloaded();
      break;
    case DownloadEnd::downloaded:
      expectEndedDownloaded();
      break;
    case DownloadEnd::pausedThenDownloaded:
      // The pause holds until the resume, unless it met the end of the first
      // selection, whose "downloaded" overtakes it.
      ASSERT_TRUE(pumpMainUntil([&] {
        return asset->getDownloadState() == State::paused ||
               asset->downloadState() == State::downloaded;
      }));
      if (asset->downloadState() == State::downloaded) {
        expectEndedDownloaded();
        states = {"downloading", "paused", "downloaded"};
        break;
      }
      EXPECT_EQ(text(listed()), "paused");
      asset->resumeDownload();
      expectEndedDownloaded();
      break;
  }
  EXPECT_EQ(heardStates(), states);
  EXPECT_EQ(failures, std::vector<std::int64_t>{});
}

INSTANTIATE_TEST_SUITE_P(
    , ObserverWaitsForHostThreadTest,
    testing::ValuesIn(std::vector<ObserverWaitCase>{
        // The cancel sets the state itself: the host hears no "not downloaded".
        {"CancelAtTheFirstProgress",
         HostCall::cancel,
         ObserverMoment::firstProgress,
         DownloadEnd::notDownloaded,
         {"downloading"}},
        {"CancelAtTheFirstDownloaded",
         HostCall::cancel,
         ObserverMoment::firstDownloaded,
         DownloadEnd::notDownloaded,
         {"downloading", "downloaded"}},
        {"PauseAtTheFirstProgress",
         HostCall::pause,
         ObserverMoment::firstProgress,
         DownloadEnd::pausedThenDownloaded,
         {"downloading", "paused", "downloading", "downloaded"}},
        // Refused from "downloaded" on, with a warning line.
        {"PauseAtTheFirstDownloaded",
         HostCall::pause,
         ObserverMoment::firstDownloaded,
         DownloadEnd::downloaded,
         {"downloading", "downloaded"}},
        // No copy yet: nothing to delete.
        {"DeleteAtTheFirstProgress",
         HostCall::remove,
         ObserverMoment::firstProgress,
         DownloadEnd::downloaded,
         {"downloading", "downloaded"}},
        {"DeleteAtTheFirstDownloaded",
         HostCall::remove,
         ObserverMoment::firstDownloaded,
         DownloadEnd::notDownloaded,
         {"downloading", "downloaded", "not downloaded"}},
    }),
    [](const testing::TestParamInfo<ObserverWaitCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
