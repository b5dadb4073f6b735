#include <gtest/gtest.h>

#include <cstdlib>

#include "OrvuFramework/Streaming/StreamingLog.hpp"

namespace orvu {
namespace {

using Level = StreamingLog::Level;

TEST(StreamingLog, DefaultPrintsWarningsAndErrorsAndDebugOnlyWhenAskedFor) {
  unsetenv("Lumeno_Debug_Logging");
  testing::internal::CaptureStderr();
  StreamingLog::write({{Level::info, "i"}, {Level::debug, "d1"}, {Level::error, "e"}});
  setenv("Lumeno_Debug_Logging", "1", 1);
  StreamingLog::write({{Level::debug, "d2"}, {Level::warning, "w"}});
  unsetenv("Lumeno_Debug_Logging");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[orvu] e\n[orvu] d2\n[orvu] w\n");
}

TEST(StreamingLog, ASinkReceivesEveryLineUntilRemoved) {
  std::vector<StreamingLog::Line> seen;
  StreamingLog::setSink([&](const StreamingLog::Line& line) { seen.push_back(line); });
  StreamingLog::write({Level::info, "one"});
  StreamingLog::setSink(nullptr);
  testing::internal::CaptureStderr();
  StreamingLog::write({Level::info, "two"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(seen, (std::vector<StreamingLog::Line>{{Level::info, "one"}}));
}

}  // namespace
}  // namespace orvu
