/*
 * Sends lines through StreamingLog and checks where they arrive. With no StreamingLog sink set,
 * they reach the LogOutput sink as text prefixed "[orvu] "; with one set, it receives whole Line
 * values instead. The sinks are static state and capture locals by reference, so each test resets
 * them to nullptr before it returns.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "OrvuFramework/Core/LogOutput.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Streaming/StreamingLog.hpp"

namespace orvu {
namespace {

using Level = StreamingLog::Level;

TEST(StreamingLog, DefaultGoesThroughTheLibraryLogHelpers) {
  std::vector<std::string> printed;
  LogOutput::setSink([&](std::string_view line) { printed.emplace_back(line); });
  unsetenv("Lumeno_Debug_Logging");
  // At the default threshold (warning) info lines stay quiet.
  StreamingLog::write({{Level::info, "i"}, {Level::debug, "d1"}, {Level::error, "e"}});
  // The variable takes effect on the next write, without a restart: d2 is printed although d1,
  // also debug, was dropped.
  setenv("Lumeno_Debug_Logging", "1", 1);
  StreamingLog::write({{Level::debug, "d2"}, {Level::warning, "w"}});
  unsetenv("Lumeno_Debug_Logging");
  // With the variable unset again, the threshold alone lets i2 through.
  Lumeno::setLogLevel(Lumeno::LogLevel::info);
  StreamingLog::write({Level::info, "i2"});
  LogOutput::setSink(nullptr);
  EXPECT_EQ(printed, (std::vector<std::string>{"[orvu] e", "[orvu] d2", "[orvu] w", "[orvu] i2"}));
}

TEST(StreamingLog, ASinkReceivesEveryLineUntilRemoved) {
  std::vector<StreamingLog::Line> seen;
  StreamingLog::setSink([&](const StreamingLog::Line& line) { seen.push_back(line); });
  StreamingLog::write({Level::info, "one"});
  StreamingLog::setSink(nullptr);
  std::vector<std::string> printed;
  LogOutput::setSink([&](std::string_view line) { printed.emplace_back(line); });
  StreamingLog::write({Level::error, "two"});
  LogOutput::setSink(nullptr);
  EXPECT_EQ(printed, (std::vector<std::string>{"[orvu] two"}));
  EXPECT_EQ(seen, (std::vector<StreamingLog::Line>{{Level::info, "one"}}));
}

}  // namespace
}  // namespace orvu
