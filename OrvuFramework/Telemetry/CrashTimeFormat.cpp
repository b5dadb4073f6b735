/*
 * Turns seconds since 1970 into text. The two calendar forms split the value into seconds and
 * milliseconds, break it down as UTC or local time and share one formatter before adding their
 * zone suffix; the third form prints the number itself.
 */
#include "OrvuFramework/Telemetry/CrashTimeFormat.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace orvu {
namespace {

struct Split {
  std::time_t whole;
  int millis;
};

// Whole seconds and milliseconds, rounded to the nearest millisecond so that
// 7.089 does not print as 7.088.
Split split(double seconds) {
  // Rounding the total first lets a carry reach the seconds: 7.9996 becomes 8000, so 8 s and 0 ms.
  long long total = std::llround(seconds * 1000.0);
  long long whole = total / 1000;
  long long millis = total % 1000;
  // Division truncates toward zero, so times before 1970 need a borrow: -0.25 gives 0 and -250,
  // which becomes -1 and 750.
  if (millis < 0) {
    millis += 1000;
    whole -= 1;
  }
  return {static_cast<std::time_t>(whole), static_cast<int>(millis)};
}

std::string dateAndTime(const std::tm& parts, int millis) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
  return text;
}

}  // namespace

std::string CrashTimeFormat::iso8601(double seconds) {
  auto [whole, millis] = split(seconds);
  std::tm parts{};
  gmtime_r(&whole, &parts);
  return dateAndTime(parts, millis) + "Z";
}

std::string CrashTimeFormat::epochSeconds(double seconds) {
  // Fixed notation takes 309 digits for the largest double.
  char text[400];
  auto result = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed);
  std::string written(text, result.ptr);
  if (written.find('.') == std::string::npos) written += ".0";
  return written;
}

std::string CrashTimeFormat::localTime(double seconds) {
  auto [whole, millis] = split(seconds);
  std::tm parts{};
  localtime_r(&whole, &parts);
  std::string text = dateAndTime(parts, millis);
  long offset = parts.tm_gmtoff;
  if (offset == 0) return text + "Z";
  char sign = offset < 0 ? '-' : '+';
  // The sign is split off first so that the remainder is not negative: -12600 s gives 210 minutes,
  // printed as "-03:30".
  int minutes = static_cast<int>((offset < 0 ? -offset : offset) / 60);
  char zone[32];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", sign, minutes / 60, minutes % 60);
  return text + zone;
}

}  // namespace orvu
