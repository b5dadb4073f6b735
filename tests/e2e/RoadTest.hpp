#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "OrvuFramework/Streaming/ContentKeyManager.hpp"
#include "OrvuFramework/Telemetry/CrashDetector.hpp"
#include "OrvuFramework/Telemetry/CrashLogger.hpp"
#include "Platform/Foundation/Exception.hpp"
#include "Platform/Foundation/Home.hpp"
#include "examples/host/Host.hpp"
#include "examples/host/Roads.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/VideoService.hpp"

namespace e2e {

// The test that is another start of the example host, and the variable that
// tells it what to do (host::runChildRole).
inline constexpr const char* kHostChildTest = "HostChild.DISABLED_Start";
inline constexpr const char* kHostChildVariable = "ORVU_HOST_CHILD";

// One road of the example host in a fresh process and home: the video
// service, the host attached, the media clock in the host's hands.
class RoadTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    testsupport::LoopbackServer::trustTestCA();
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(service.writeMetadataStore(platform::Home::documents().string()));
    host->attach();
    host->setChildRunner([](const std::string& argument) {
      return testsupport::runTestInChild(kHostChildTest, kHostChildVariable, argument);
    });
    // The host's first call into the library ran the preamble: every road
    // runs with the crash handler installed.
    ASSERT_TRUE(orvu::CrashDetector::handlerInstalled());
    ASSERT_EQ(platform::getUncaughtExceptionHandler(),
              &orvu::CrashDetector::handleUncaughtException);
  }
  void TearDown() override {
    EXPECT_TRUE(orvu::CrashDetector::handlerInstalled());
    EXPECT_FALSE(orvu::CrashLogger::shared()->loadCrashLogs()) << "a crash record was stored";
    for (const auto& violation : service.violations())
      ADD_FAILURE() << "licence protocol: " << violation;
  }

  bool walk(const std::string& id) { return host::road(id).walk(*host, service); }

  // The paths the service saw, in order, for `method`.
  std::vector<std::string> paths(const std::string& method) const {
    std::vector<std::string> out;
    for (const auto& request : service.server().journal())
      if (request.method == method) out.push_back(request.path);
    return out;
  }
  // The POSTs but the analytics ones, whose number follows the clock.
  std::vector<std::string> postsButAnalytics() const {
    auto out = paths("POST");
    std::erase_if(out, [](const std::string& path) { return path.starts_with("/api/"); });
    return out;
  }

  // Every key request either key session raised has had its answer: a key,
  // a hand-over, an error or a cancellation; none is left waiting.
  static ::testing::AssertionResult everyKeyRequestAnswered() {
    auto keys = orvu::ContentKeyManager::shared();
    auto waiting = [&] {
      std::size_t count = 0;
      for (const auto& session : {keys->contentKeySession, keys->downloadContentKeySession})
        for (const auto& request : session->contentKeyRequests())
          count += request->outcome() == platform::AVContentKeyRequest::Outcome::unanswered;
      return count;
    };
    if (testsupport::pumpMainUntil([&] { return waiting() == 0; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << waiting() << " key requests left unanswered";
  }

  testsupport::ManualClock clock;
  testsupport::VideoService service;
  std::shared_ptr<host::Host> host = std::make_shared<host::Host>(service);
};

}  // namespace e2e
