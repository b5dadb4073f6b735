/*
 * Checks the file-size text of byte counts in steps of 1000, from zero to both ends of the 64-bit
 * range.
 */
#include "Platform/Foundation/ByteCountFormatter.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace platform {
namespace {

TEST(ByteCountFormatter, FileSizesInDecimalUnits) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  };
  // Here KB have no decimals, MB up to one and GB upwards up to two. At one decimal 999'960'000
  // would read 1000.0 MB, so it moves on to 1 GB.
  const Case cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {999, "999 bytes"},
      {1000, "1 KB"},
      {1499, "1 KB"},
      {1500, "2 KB"},
      {999'499, "999 KB"},
      {999'500, "1 MB"},  // would read "1000 KB"
      {1'500'000, "1.5 MB"},
      {37'500'000, "37.5 MB"},
      {150'000'000, "150 MB"},
      {999'960'000, "1 GB"},
      {1'550'000'000, "1.55 GB"},
      {2'000'000'000'000, "2 TB"},
      {-1'500'000, "-1.5 MB"},
      {-1, "-1 byte"},
      {std::numeric_limits<std::int64_t>::max(), "9.22 EB"},
      {std::numeric_limits<std::int64_t>::min(), "-9.22 EB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ByteCountFormatter::string(c.bytes, ByteCountFormatter::CountStyle::file), c.text)
        << c.bytes;
  }
}

}  // namespace
}  // namespace platform
