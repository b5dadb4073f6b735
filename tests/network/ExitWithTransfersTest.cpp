#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>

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
// The server answers this many at a time; the rest wait in their handshake.
constexpr std::size_t kServedAtOnce = 8;

// The child: starts many requests that never end, waits (bounded) until the
// server is answering some of them, then leaves with all of them in flight:
// by exit() or by returning from the test and so from main.
TEST(ExitWithTransfersInFlight, DISABLED_Child) {
  const char* spec = std::getenv(kChildVariable);
  ASSERT_NE(spec, nullptr);
  std::istringstream in(spec);
  std::string how, endless, seen, caFile;
  std::size_t before = 0;
  in >> how >> endless >> seen >> before >> caFile;
  URLSessionConfiguration::setDefaultCAFile(caFile);
  auto session = URLSession::make(URLSessionConfiguration::defaultConfiguration());
  for (int i = 0; i < kInFlight; ++i) {
    session->dataTask(*URL::string(endless), [](auto, auto, auto) {})->resume();
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::size_t served = 0;
  while (served < before + kServedAtOnce && std::chrono::steady_clock::now() < deadline) {
    served = std::stoul("0" + fetch(session, *URL::string(seen)).text());
  }
  EXPECT_GE(served, before + kServedAtOnce);
  if (how == "exit") std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

// Runs the child `times` times, each leaving as `how` says; every run must
// end cleanly.
void exitRepeatedly(const std::string& how, int times) {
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
  for (int run = 0; run < times; ++run) {
    SCOPED_TRACE(how + " #" + std::to_string(run));
    std::string spec = how + " " + server.urlString("/endless") + " " + probe.urlString("/seen") +
                       " " + std::to_string(server.requestCount("/endless")) + " " +
                       LoopbackServer::caFile();
    ASSERT_EQ(testsupport::runTestInChildProcess("ExitWithTransfersInFlight.DISABLED_Child",
                                                 kChildVariable, spec),
              "");
  }
}

// A host that leaves with transfers running exits cleanly, every time: by
// exit() and by returning from main, twenty times in all, in batches of five
// so that each test stays within its time bound on a loaded machine.
class ExitWithTransfersInFlightRuns
    : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(ExitWithTransfersInFlightRuns, EachEndsCleanly) {
  exitRepeatedly(std::get<0>(GetParam()), 5);
}

INSTANTIATE_TEST_SUITE_P(ExitAndReturn, ExitWithTransfersInFlightRuns,
                         ::testing::Combine(::testing::Values("exit", "return"),
                                            ::testing::Range(0, 2)));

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
  EXPECT_EQ(testsupport::runTestInChildProcess("ExitWithTransfersInFlight.DISABLED_LateChild",
                                               kChildVariable, temporaries.path().string()),
            "");
  EXPECT_TRUE(std::filesystem::is_empty(temporaries.path()));
}

}  // namespace
