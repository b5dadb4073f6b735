/*
 * Checks which log calls produce output and in what form. The fixture replaces the output with a
 * sink that collects lines, and the tests set a threshold or an environment variable, log and
 * compare. Ordinary messages depend on the level, debug messages on the environment variable
 * alone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "OrvuFramework/Core/LogOutput.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"

namespace {

using orvu::Lumeno;
using Level = orvu::Lumeno::LogLevel;

class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvu::LogOutput::setSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  // The sink captures the fixture, so it has to be removed before the fixture is destroyed.
  void TearDown() override { orvu::LogOutput::setSink(nullptr); }

  std::vector<std::string> lines;
};

// Covers all nine pairs of threshold and level; a message equal to the threshold prints.
TEST_F(LoggingTest, LinesPrintAtOrAboveTheThreshold) {
  struct Case {
    Level threshold;
    Level line;
    bool prints;
  };
  const Case cases[] = {
      {Level::info, Level::info, true},       {Level::info, Level::warning, true},
      {Level::info, Level::error, true},      {Level::warning, Level::info, false},
      {Level::warning, Level::warning, true}, {Level::warning, Level::error, true},
      {Level::error, Level::info, false},     {Level::error, Level::warning, false},
      {Level::error, Level::error, true},
  };
  for (const auto& c : cases) {
    Lumeno::setLogLevel(c.threshold);
    lines.clear();
    orvu::log("message", c.line);
    SCOPED_TRACE(testing::Message() << "threshold " << int(c.threshold) << " line " << int(c.line));
    if (c.prints) {
      EXPECT_EQ(lines, std::vector<std::string>{"[orvu] message"});
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
}

// Sets no level itself and so needs a threshold that nothing has changed before.
TEST_F(LoggingTest, DefaultThresholdIsWarning) {
  orvu::log("hidden", Level::info);
  orvu::log("shown", Level::warning);
  EXPECT_EQ(lines, std::vector<std::string>{"[orvu] shown"});
}

// Tabs pass through unescaped, and an empty message still prints the bare prefix.
TEST_F(LoggingTest, MessageIsWrittenAsGiven) {
  orvu::log("Function: x(), file: Y\twith tab", Level::error);
  orvu::log("", Level::error);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"[orvu] Function: x(), file: Y\twith tab", "[orvu] "}));
}

// Being set is what counts: an empty value and "0" both switch debug output on.
TEST_F(LoggingTest, DebugLinesFollowTheEnvironmentSwitchNotTheLevel) {
  struct Case {
    const char* value;  // nullptr: unset
    bool prints;
  };
  const Case cases[] = {{nullptr, false}, {"", true}, {"1", true}, {"0", true}};
  Lumeno::setLogLevel(Level::info);
  for (const auto& c : cases) {
    if (c.value) {
      // The final 1 overwrites the value left by the case before.
      setenv("Lumeno_Debug_Logging", c.value, 1);
    } else {
      unsetenv("Lumeno_Debug_Logging");
    }
    lines.clear();
    orvu::debugLog("dump");
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.prints) {
      EXPECT_EQ(lines, std::vector<std::string>{"[orvu] dump"});
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
}

TEST_F(LoggingTest, DebugLinesPrintEvenAtErrorThreshold) {
  setenv("Lumeno_Debug_Logging", "yes", 1);
  Lumeno::setLogLevel(Level::error);
  orvu::debugLog("dump");
  EXPECT_EQ(lines, std::vector<std::string>{"[orvu] dump"});
}

}  // namespace
