#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Foundation/URLSession.hpp"
#include "tests/network/Fetch.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/TempHome.hpp"

using namespace networktest;
using testsupport::LoopbackAnswer;
using testsupport::LoopbackRequest;
using testsupport::LoopbackServer;

namespace {

constexpr const char* kChildVariable = "NETWORK_TEST_EXIT_CHILD";
constexpr int kInFlight = 24;
// How many of its requests the child waits to see answered before it leaves:
// enough that several are surely in flight at exit.
constexpr std::size_t kServedAtOnce = 8;
// Answers each caching child has waiting for their disk write as it exits,
// and how many children each of the caching tests runs.
constexpr int kCached = 32;
constexpr int kCachingRuns = 5;

// The child: starts many requests that never end, waits (bounded) until the
// server is answering some of them, then leaves with all of them in flight:
// by exit() or by returning from the test and so from main.
TEST(ExitWithTransfersInFlight, DISABLED_Child) {
  const char* spec = std::getenv(kChildVariable);
  ASSERT_NE(spec, nullptr);
  std::istringstream in(spec);
  std::string how, endless, seen, caFile;
  in >> how >> endless >> seen >> caFile;
  URLSessionConfiguration::setDefaultCAFile(caFile);
  auto session = URLSession::make(URLSessionConfiguration::defaultConfiguration());
  for (int i = 0; i < kInFlight; ++i) {
    session->dataTask(*URL::string(endless), [](auto, auto, auto) {})->resume();
  }
  // Generous: on a loaded machine each handshake of this build takes a while.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::size_t served = 0;
  while (served < kServedAtOnce && std::chrono::steady_clock::now() < deadline) {
    served = std::stoul("0" + fetch(session, *URL::string(seen)).text());
  }
  EXPECT_GE(served, kServedAtOnce);
  if (how == "exit") std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

// A host that leaves with transfers running exits cleanly, every time: by
// exit() and by returning from main, ten times each, one run a test (a loaded
// machine takes seconds to start each process).
class ExitWithTransfersInFlightRuns
    : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(ExitWithTransfersInFlightRuns, EachEndsCleanly) {
  const auto& how = std::get<0>(GetParam());
  LoopbackServer::trustTestCA();
  LoopbackServer server;
  LoopbackServer probe;
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(probe.start());
  LoopbackAnswer endless;
  endless.fillerThenTrickle = 0;
  server.answer("/endless", endless);
  probe.route("/seen", [&server](const LoopbackRequest&) {
    LoopbackAnswer count;
    count.body = std::to_string(server.requestCount("/endless"));
    return count;
  });
  std::string spec = how + " " + server.urlString("/endless") + " " + probe.urlString("/seen") +
                     " " + LoopbackServer::caFile();
  EXPECT_EQ(testsupport::runTestInChildProcessWithoutReports(
                "ExitWithTransfersInFlight.DISABLED_Child", kChildVariable, spec, 100),
            "");
}

INSTANTIATE_TEST_SUITE_P(ExitAndReturn, ExitWithTransfersInFlightRuns,
                         ::testing::Combine(::testing::Values("exit", "return"),
                                            ::testing::Range(0, 10)),
                         [](const auto& info) {
                           return std::get<0>(info.param) + std::to_string(std::get<1>(info.param));
                         });

// The child: answers to cache wait behind an operation that holds the
// session's delegate queue until the process exits. An exit handler lets
// them go, so their completions and the cache's disk writes after them run
// while the rest of exit, the libraries' clean-up included, goes on. It
// leaves by exit(), or by returning from the test and so from main, whose
// scratch folder is removed as the process ends.
TEST(ExitWithTransfersInFlight, DISABLED_CachingChild) {
  const char* spec = std::getenv(kChildVariable);
  ASSERT_NE(spec, nullptr);
  std::istringstream in(spec);
  std::string cached, seen, caFile, how;
  in >> cached >> seen >> caFile >> how;
  URLSessionConfiguration::setDefaultCAFile(caFile);
  struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
  };
  static auto* hold = new Hold;  // never destroyed: exit handlers use it
  std::atexit([] {
    std::lock_guard lock(hold->mutex);
    hold->released = true;
    hold->changed.notify_all();
  });
  auto session = URLSession::make(URLSessionConfiguration::defaultConfiguration());
  session->delegateQueue()->addOperation([] {
    std::unique_lock lock(hold->mutex);
    hold->changed.wait_for(lock, std::chrono::seconds(30), [] { return hold->released; });
  });
  for (int i = 0; i < kCached; ++i) {
    session->dataTask(*URL::string(cached + "&n=" + std::to_string(i)), [](auto, auto, auto) {})
        ->resume();
  }
  // The probe has a session (and so a delegate queue) of its own.
  auto probe = URLSession::make(URLSessionConfiguration::defaultConfiguration());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int served = 0;
  while (served < kCached && std::chrono::steady_clock::now() < deadline) {
    served = std::stoi("0" + fetch(probe, *URL::string(seen)).text());
  }
  ASSERT_GE(served, kCached);
  if (how == "exit") std::exit(0);
}

// The caching children's servers: answers to cache, and a probe that tells
// the running child how many of its requests the server has answered.
class CachingServers {
 public:
  CachingServers() {
    LoopbackServer::trustTestCA();
    started_ = server_.start() && probe_.start();
    LoopbackAnswer answer;
    answer.body = std::string(2048, 'c');
    server_.answer("/cached", answer);
    probe_.route("/seen", [this](const LoopbackRequest&) {
      LoopbackAnswer count;
      count.headers.emplace_back("Cache-Control", "no-store");
      count.body =
          std::to_string(static_cast<int>(server_.requestCount("/cached")) - children_ * kCached);
      return count;
    });
  }

  bool started() const { return started_; }

  // One child, its answers under keys of their own (`query`) so that they
  // wait for their disk write; it leaves by `how`, "exit" or "return".
  std::string runChild(const std::string& query, const std::string& how) {
    std::string spec = server_.urlString("/cached") + "?" + query + " " +
                       probe_.urlString("/seen") + " " + LoopbackServer::caFile() + " " + how;
    auto outcome = testsupport::runTestInChildProcessWithoutReports(
        "ExitWithTransfersInFlight.DISABLED_CachingChild", kChildVariable, spec, 100);
    ++children_;
    return outcome;
  }

 private:
  LoopbackServer server_;
  LoopbackServer probe_;
  bool started_ = false;
  std::atomic<int> children_ = 0;
};

// A process that exits while answers are still being cached ends cleanly,
// every time: twenty children, five a test (a loaded machine takes seconds
// to start each process).
class AnswersBeingCachedAtExit : public ::testing::TestWithParam<int> {};

TEST_P(AnswersBeingCachedAtExit, EndCleanly) {
  CachingServers servers;
  ASSERT_TRUE(servers.started());
  for (int run = 0; run < kCachingRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_EQ(servers.runChild("test=" + std::to_string(GetParam()) + "&run=" + std::to_string(run),
                               "exit"),
              "");
  }
}

INSTANTIATE_TEST_SUITE_P(ExitWithTransfersInFlight, AnswersBeingCachedAtExit,
                         ::testing::Range(0, 4),
                         [](const auto& info) { return "runs" + std::to_string(info.param); });

// A process whose home is removed as it ends, with answers still waiting to
// be cached, leaves that home removed: the cache writes nothing to disk once
// exit began.
TEST(ExitWithTransfersInFlight, AnswersStillBeingCachedDoNotBringBackARemovedHome) {
  CachingServers servers;
  ASSERT_TRUE(servers.started());
  // The child makes its scratch folder, its home inside, in a folder of ours.
  testsupport::TempHome temporaries;
  const auto scratches = temporaries.path() / "tmp";
  std::filesystem::create_directory(scratches);
  platform::ProcessInfo::setEnvironment("ORVU_HOME", "");
  platform::ProcessInfo::setEnvironment("TMPDIR", scratches.string());
  EXPECT_EQ(servers.runChild("home=removed", "return"), "");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratches)) {
    left.push_back(std::filesystem::relative(entry.path(), scratches).string());
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

// The child: an exit handler registered before the transfer engine exists
// runs after the engine has stopped; there it starts a data task and a
// download, as a queue still at work while the host exits would. Under the
// leak checker, anything they leave unreachable fails the child.
TEST(ExitWithTransfersInFlight, DISABLED_LateChild) {
  const char* spec = std::getenv(kChildVariable);
  ASSERT_NE(spec, nullptr);
  std::istringstream in(spec);
  std::string temporaries;
  in >> temporaries;
  ::setenv("TMPDIR", temporaries.c_str(), 1);
  std::atexit([] {
    auto session = URLSession::shared();
    auto url = *URL::string("https://127.0.0.1:9/late");
    session->dataTask(url, [](auto, auto, auto) {})->resume();
    session->downloadTask(url, [](auto, auto, auto) {})->resume();
  });
  // The first request creates the engine, whose exit handler runs first.
  EXPECT_TRUE(fetch(URLSession::shared(), *URL::string("https://127.0.0.1:9/first")).arrived);
}

TEST(ExitWithTransfersInFlight, RequestsStartedAfterTheEngineStoppedLeaveNothing) {
  testsupport::TempHome temporaries;
  EXPECT_EQ(testsupport::runTestInChildProcessWithoutReports(
                "ExitWithTransfersInFlight.DISABLED_LateChild", kChildVariable,
                temporaries.path().string()),
            "");
  EXPECT_TRUE(std::filesystem::is_empty(temporaries.path()));
}

// The child: a thread makes the process's first request as the child leaves,
// so the transfer engine comes into being while the process exits. Under
// the thread checker, a worker left finished and unjoined fails the child.
TEST(ExitWithTransfersInFlight, DISABLED_FirstRequestAtExitChild) {
  std::thread([] {
    URLSession::shared()
        ->dataTask(*URL::string("https://127.0.0.1:9/first"), [](auto, auto, auto) {})
        ->resume();
  }).detach();
}

TEST(ExitWithTransfersInFlight, AFirstRequestAsTheProcessExitsEndsCleanly) {
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_EQ(testsupport::runTestInChildProcessWithoutReports(
                  "ExitWithTransfersInFlight.DISABLED_FirstRequestAtExitChild", kChildVariable, ""),
              "");
  }
}

}  // namespace
