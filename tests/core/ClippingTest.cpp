/*
 * Checks the window that a Clipping accepts: the end has to lie after the start, and both have to
 * fit a media time counted in tenths of a second. A refused window leaves the object's values
 * empty and gives one warning, which reaches either a callback or the library's log, subject to
 * the log level. The last test checks that PlayerOptions shares the host's object instead of
 * copying it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/PlayerOptions.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TempHome.hpp"

using namespace orvu;
using platform::CMTime;

TEST(ClippingWindow, Table) {
  // The largest whole second whose tenfold fits a signed 64-bit value: 922337203685477580 x 10 =
  // 9223372036854775800, 7 below the limit. One second more would overflow.
  constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max() / 10;
  constexpr std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
  struct Row {
    std::uint64_t start, end;
    bool valid;
  };
  const std::vector<Row> rows = {
      {10, 20, true},
      {0, 1, true},
      {20, 20, false},
      {30, 20, false},
      {0, 0, false},
      {0, largest, true},
      // seconds x 10 would not fit the media time: refused, never wrapped.
      {0, largest + 1, false},
      {largest, largest + 1, false},
      {huge - 1, huge, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.start << " to " << row.end);
    std::vector<std::string> warnings;
    Clipping clipping("#FF0000", row.start, row.end, true,
                      [&](std::string_view line) { warnings.emplace_back(line); });
    if (row.valid) {
      EXPECT_TRUE(warnings.empty());
      ASSERT_TRUE(clipping.clipStart() && clipping.clipEnd());
      // Whole seconds become tenths: the row 10 to 20 gives the values 100 and 200 at timescale
      // 10.
      EXPECT_EQ(clipping.clipStart()->value, static_cast<std::int64_t>(row.start * 10));
      EXPECT_EQ(clipping.clipStart()->timescale, 10);
      EXPECT_EQ(clipping.clipEnd()->value, static_cast<std::int64_t>(row.end * 10));
      EXPECT_EQ(clipping.clipEnd()->timescale, 10);
      EXPECT_EQ(clipping.markerColor(), "#FF0000");
      EXPECT_EQ(clipping.clipped(), true);
    } else {
      EXPECT_EQ(warnings, std::vector<std::string>{"Invalid clip time"});
      EXPECT_FALSE(clipping.markerColor());
      EXPECT_FALSE(clipping.clipStart());
      EXPECT_FALSE(clipping.clipEnd());
      EXPECT_FALSE(clipping.clipped());
    }
  }
}

TEST(ClippingWindow, KeepsAbsentColourAndFalseFlag) {
  Clipping clipping(std::nullopt, 5, 6, false);
  EXPECT_FALSE(clipping.markerColor());
  EXPECT_EQ(clipping.clipped(), false);
  EXPECT_EQ(*clipping.clipEnd(), CMTime(60, 10));
}

class ClippingLogTest : public testsupport::TempHomeTest {};

TEST_F(ClippingLogTest, AHostsRefusedWindowIsAWarningOfTheLibrarysLog) {
  // The refusal is logged as a warning, so the info and warning levels let it through and error
  // holds it back; the window is refused at each level.
  struct Case {
    orvu::Lumeno::LogLevel level;
    std::vector<std::string> lines;
  } cases[] = {
      {orvu::Lumeno::LogLevel::info, {"[orvu] Invalid clip time"}},
      {orvu::Lumeno::LogLevel::warning, {"[orvu] Invalid clip time"}},
      {orvu::Lumeno::LogLevel::error, {}},
  };
  testsupport::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.level));
    orvu::Lumeno::setLogLevel(c.level);
    log.clear();
    Clipping refused("#FFFFFF", 7, 7, true);
    EXPECT_EQ(log.lines(), c.lines);
    EXPECT_FALSE(refused.clipStart() || refused.clipped() || refused.markerColor());
    // A valid window says nothing.
    Clipping valid(std::nullopt, 7, 8, true);
    // The log isn't cleared in between, so equal lines prove that the valid window added none.
    EXPECT_EQ(log.lines(), c.lines);
  }
}

TEST(PlayerOptionsClipping, SharesTheHostsObject) {
  EXPECT_EQ(PlayerOptions(nullptr).clippingModelConfig(), nullptr);

  auto clipping = std::make_shared<Clipping>("#00FF00", 10, 20, true);
  auto options = std::make_shared<PlayerOptions>(clipping);
  // Comparing shared pointers compares addresses, so an equal copy would fail here.
  ASSERT_EQ(options->clippingModelConfig(), clipping);
  // The player screen later moves the start of the very same object.
  clipping->setClipStart(CMTime(125, 10));
  EXPECT_EQ(*options->clippingModelConfig()->clipStart(), CMTime(125, 10));
}
