/*
 * Table tests for three helpers: time text in a plain and a compact form, rounding to a number of
 * significant digits, and the device model name. The two tables run row by row under a trace
 * naming the input, so a failure points at its row. Values that cannot be compared with equality
 * are checked after the table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "OrvuFramework/Core/Utilities.hpp"

using namespace orvu;

TEST(TimeText, Table) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double seconds;
    const char* plain;
    const char* compact;
  };
  // Hours appear only when they are not zero, and each nonzero part carries the sign: -3661 is -1
  // h, -1 min, -1 s, so "-1:-01:-01". Fractions are cut toward zero, so 59.9 stays at 59 and -0.5
  // shows no sign.
  const std::vector<Row> rows = {
      {0, "00:00", " 0:00"},
      {59.9, "00:59", " 0:59"},
      {605, "10:05", "10:05"},
      {3599, "59:59", "59:59"},
      {3600, " 1:00:00", " 1:00:00"},
      {37230, "10:20:30", "10:20:30"},
      {360000, "100:00:00", "100:00:00"},
      {-30, "00:-30", " 0:-30"},
      {-0.5, "00:00", " 0:00"},
      {-3661, "-1:-01:-01", "-1:-01:-01"},
      {inf, "", ""},
      {-inf, "", ""},
      {std::nan(""), "", ""},
      // Beyond the 64-bit range: the nearest 64-bit second count.
      {1e300, "2562047788015215:30:07", "2562047788015215:30:07"},
      {-1e300, "-2562047788015215:-30:-08", "-2562047788015215:-30:-08"},
      {9223372036854775807.0, "2562047788015215:30:07", "2562047788015215:30:07"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seconds);
    EXPECT_EQ(timeText(row.seconds, false), row.plain);
    EXPECT_EQ(timeText(row.seconds, true), row.compact);
  }
}

TEST(RoundToSignificantDigits, Table) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double maxDouble = std::numeric_limits<double>::max();
  constexpr double minSubnormal = std::numeric_limits<double>::denorm_min();
  struct Row {
    double value;
    int digits;
    double expected;
  };
  // Halves round away from zero: 2.5 to one digit is 3 and -2.5 is -3. A carry may add a digit, as
  // 999.6 to three digits gives 1000.
  const std::vector<Row> rows = {
      {1234.5, 2, 1200},
      {1234.5, 3, 1230},
      {0.0456, 2, 0.046},
      {999.6, 3, 1000},
      {-2.5, 1, -3},
      {2.5, 1, 3},
      {-1234.5, 2, -1200},
      // The shortest text of 2.675 is "2.675", whose half rounds up.
      {2.675, 3, 2.68},
      {1.005, 3, 1.01},
      {0.5, 3, 0.5},
      {0, 1, 0},
      {0, 5, 0},
      {-0.0, 2, 0},
      {123456789, 20, 123456789},
      {0.1, 1000000, 0.1},
      {9.5, 1, 10},
      {99999.5, 5, 100000},
      {1e-300, 2, 1e-300},
      {minSubnormal, 1, minSubnormal},
      {1.44e308, 2, 1.4e308},
      // Rounded values no double can hold: the input comes back.
      {maxDouble, 1, maxDouble},
      {maxDouble, 16, maxDouble},
      {1.5e308, 1, 1.5e308},
      // Caller errors and values that are not numbers come back unchanged.
      {12.34, 0, 12.34},
      {12.34, -5, 12.34},
      {inf, 2, inf},
      {-inf, 2, -inf},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.value << " to " << row.digits);
    EXPECT_EQ(roundToSignificantDigits(row.value, row.digits), row.expected);
  }
  // NaN equals nothing, itself included, so it cannot be a table row.
  EXPECT_TRUE(std::isnan(roundToSignificantDigits(std::nan(""), 2)));
  // The table's -0.0 row passes for either zero, since -0.0 == 0; only the sign bit shows that the
  // result is positive zero.
  EXPECT_FALSE(std::signbit(roundToSignificantDigits(-0.0, 2)));
}

TEST(DeviceModelIdentifier, IsTheMachineName) {
  const std::string model = deviceModelIdentifier();
  EXPECT_FALSE(model.empty());
  for (char c : model) EXPECT_TRUE(c > ' ' && c < 127) << int(c);
}
