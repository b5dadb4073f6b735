/*
 * Checks two helpers of the session document against tables of inputs and results: one reads an
 * unsigned number from text, the other turns an optional duration into whole seconds.
 */
#include "OrvuFramework/Telemetry/TallyoSessionDocument.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using orvu::TallyoSessionDocument::unsignedDecimal;

TEST(SessionDocumentParts, UnsignedDecimals) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  };
  // A minus sign passes only before zeros. The largest value is 2^64 - 1, and one more gives
  // nullopt instead of wrapping round.
  const Case cases[] = {
      {"7", 7},
      {"+7", 7},
      {"007", 7},
      {"-0", 0},
      {"-000", 0},
      {"-1", std::nullopt},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"7a", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"+-7", std::nullopt},
      {"1.0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(unsignedDecimal(c.text), c.value) << '"' << c.text << '"';
}

TEST(SessionDocumentParts, CoveredSecondsOfAnyDuration) {
  using orvu::TallyoSessionDocument::coveredSeconds;
  constexpr double kWeek = 7 * 24 * 3600;
  struct Case {
    std::optional<double> duration;
    std::int64_t seconds;
  };
  // Fractions are cut toward zero, so -5.5 gives -5, and kWeek caps the result at 7 * 24 * 3600 =
  // 604800.
  const Case cases[] = {
      {std::nullopt, 0},     {0.5, 0}, {41.9, 41}, {-5.5, -5}, {1e300, 604800}, {std::nan(""), 0},
      {kWeek + 0.5, 604800},
  };
  for (const Case& c : cases) EXPECT_EQ(coveredSeconds(c.duration, kWeek), c.seconds);
}

}  // namespace
