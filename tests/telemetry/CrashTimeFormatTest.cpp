/*
 * Checks the texts CrashTimeFormat makes from a time in epoch seconds: UTC, plain epoch seconds,
 * and local time with its offset. The local cases switch the process's TZ through a scope object
 * that puts the old value back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "OrvuFramework/Telemetry/CrashTimeFormat.hpp"

namespace {

using orvu::CrashTimeFormat;

// Sets the process's time zone for one scope (a POSIX TZ text, no zone data).
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    // The old value is copied first, since setenv may invalidate the pointer from getenv. tzset
    // then makes the C library read the new zone.
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Empty when TZ was not set at all, in which case the destructor removes the variable.
  std::optional<std::string> saved_;
};

TEST(CrashTimeFormat, UtcAndEpochTexts) {
  struct Case {
    double seconds;
    const char* iso;
    const char* epoch;
  };
  // In the last case .9996 s rounds to 1000 ms and carries into the next second, 07 to 08, while
  // the epoch text keeps its digits.
  const Case cases[] = {
      {1.5, "1970-01-01T00:00:01.500Z", "1.5"},
      {2.0, "1970-01-01T00:00:02.000Z", "2.0"},
      {0.0, "1970-01-01T00:00:00.000Z", "0.0"},
      {1741064767.089, "2025-03-04T05:06:07.089Z", "1741064767.089"},
      {1e9, "2001-09-09T01:46:40.000Z", "1000000000.0"},
      {1741064767.9996, "2025-03-04T05:06:08.000Z", "1741064767.9996"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.epoch);
    EXPECT_EQ(CrashTimeFormat::iso8601(c.seconds), c.iso);
    EXPECT_EQ(CrashTimeFormat::epochSeconds(c.seconds), c.epoch);
  }
}

TEST(CrashTimeFormat, LocalTimeCarriesTheZoneOffset) {
  struct Case {
    const char* zone;
    const char* local;
  };
  // POSIX offsets count westwards, so IST-5:30 lies east of UTC: 05:06 becomes 10:36 and prints
  // +05:30.
  const Case cases[] = {
      {"UTC0", "2025-03-04T05:06:07.089Z"},
      {"IST-5:30", "2025-03-04T10:36:07.089+05:30"},
      {"NST3:30", "2025-03-04T01:36:07.089-03:30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    ZoneScope zone(c.zone);
    EXPECT_EQ(CrashTimeFormat::localTime(1741064767.089), c.local);
  }
}

}  // namespace
