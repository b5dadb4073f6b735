#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "OrvuFramework/Telemetry/CrashInfo.hpp"
#include "examples/host/CrashReportRoad.hpp"
#include "tests/e2e/RoadTest.hpp"

namespace {

using e2e::RoadTest;

// Another start of the example host, run by a road on the test's home.
TEST(HostChild, DISABLED_Start) {
  const char* argument = std::getenv(e2e::kHostChildVariable);
  if (!argument) GTEST_SKIP();
  EXPECT_EQ(host::runChildRole(argument), 0);
}

std::vector<std::string> frames(const std::string& stack) {
  std::vector<std::string> out;
  for (std::size_t start = 0, end = 0; start <= stack.size(); start = end + 1) {
    end = std::min(stack.find('\r', start), stack.size());
    out.push_back(stack.substr(start, end - start));
  }
  return out;
}

// Two crashing starts, each reported by the start after it; the second of
// those switches analytics off, and its entry points each ask for an upload.
TEST_F(RoadTest, ACrashOfAFirstStartReachesTheServiceFromTheNextStart) {
  ASSERT_TRUE(walk("crash-report"));
  const auto posts = paths("POST");
  EXPECT_EQ(std::count(posts.begin(), posts.end(), "/api/crash/log"), 2);
  const auto logs = service.crashLogs();
  ASSERT_EQ(logs.size(), 2u);
  ASSERT_EQ(logs[0].size(), 1u);
  ASSERT_EQ(logs[1].size(), 1u);
  const auto record = orvu::CrashInfo::fromJson(logs[0][0]);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->name, "std::runtime_error");
  EXPECT_TRUE(record->reason.value_or("").starts_with("the host gave up after error "))
      << record->reason.value_or("");
  EXPECT_TRUE(record->uploadTime);
  // The delegate's own frame first, the library's frame that called it after.
  const auto stack = frames(record->callStack.value_or(""));
  ASSERT_GE(stack.size(), 2u);
  EXPECT_NE(stack[0].find("streamLoadErrorWithError"), std::string::npos) << stack[0];
  EXPECT_TRUE(std::any_of(stack.begin(), stack.end(), [](const std::string& frame) {
    return frame.find(" libOrvuFramework.so") != std::string::npos;
  })) << record->callStack.value_or("");
  EXPECT_FALSE(host::storedCrashLogs());
}

}  // namespace
