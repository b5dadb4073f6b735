/*
 * Formats times, converts and rounds numbers by way of their decimal text, reads the machine name
 * and tests names and addresses. The functions share no state and may be called in any order. Only
 * timeText leans on a helper of this code, truncatedSeconds, and it has to reject non-finite input
 * before that call.
 */
#include "OrvuFramework/Core/Utilities.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <system_error>

namespace orvu {

namespace {

// Truncation toward zero, saturated at the ends of the 64-bit range.
std::int64_t truncatedSeconds(double seconds) {
  // 2^63 is one above the largest 64-bit integer, hence >= at the top, while -2^63 itself fits,
  // hence < at the bottom. NaN would pass both tests and reach an undefined cast, so the caller
  // must filter it out.
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (seconds >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
  if (seconds < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(seconds);
}

}  // namespace

std::string timeText(double fromSeconds, bool compactMinutes) {
  if (!std::isfinite(fromSeconds)) return "";
  const std::int64_t t = truncatedSeconds(fromSeconds);
  // 3725 gives s = 5, m = 2 and hour 1, so " 1:02:05". Remainders take the sign of t, so -65 gives
  // "-01:-05".
  const std::int64_t s = t % 60;
  const std::int64_t m = (t / 60) % 60;
  char text[64];
  if (t >= 3600 || t <= -3600) {
    std::snprintf(text, sizeof text, "%2" PRId64 ":%.2" PRId64 ":%.2" PRId64, t / 3600, m, s);
  } else if (compactMinutes && m < 10) {
    std::snprintf(text, sizeof text, "%2" PRId64 ":%.2" PRId64, m, s);
  } else {
    std::snprintf(text, sizeof text, "%.2" PRId64 ":%.2" PRId64, m, s);
  }
  return text;
}

double shortestDouble(float value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  double shortest = value;
  // If parsing failed, `shortest` would keep the plainly widened value.
  std::from_chars(text, written.ptr, shortest);
  return shortest;
}

double roundToSignificantDigits(double value, int digits) {
  if (value == 0) return 0;
  if (digits < 1 || !std::isfinite(value)) return value;

  // Shortest scientific text of |value|: "d[.ddd]e[+-]xx".
  char text[64];
  const auto written =
      std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific);
  if (written.ec != std::errc()) return value;
  const std::string_view scientific(text, written.ptr - text);
  const std::size_t e = scientific.find('e');
  std::string significand;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') significand += c;
  }
  int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());

  if (significand.size() > static_cast<std::size_t>(digits)) {
    // For 2.675 to three digits, "2675" loses its 5 and "267" becomes "268".
    const bool up = significand[digits] >= '5';
    significand.resize(digits);
    if (up) {
      int i = digits - 1;
      while (i >= 0 && significand[i] == '9') significand[i--] = '0';
      if (i >= 0) {
        ++significand[i];
      } else {
        // Only nines were kept: 9.996 to three digits goes from "999" over "000" to "100", and the
        // exponent rises from 0 to 1, which reads as 10.
        significand.insert(significand.begin(), '1');
        significand.pop_back();
        ++exponent;
      }
    }
  }

  std::string rounded = (value < 0 ? "-" : "") + significand.substr(0, 1);
  if (significand.size() > 1) rounded += "." + significand.substr(1);
  rounded += "e" + std::to_string(exponent);
  double result = 0;
  const auto parsed = std::from_chars(rounded.data(), rounded.data() + rounded.size(), result);
  // Rounding the largest double to one digit would give 2e308, which is out of range, so the input
  // comes back.
  if (parsed.ec != std::errc() || parsed.ptr != rounded.data() + rounded.size()) return value;
  return result;
}

std::string deviceModelIdentifier() {
  struct utsname info {};
  if (uname(&info) != 0) return "";
  std::string machine;
  for (char c : info.machine) {
    if (c != 0) machine += c;
  }
  return machine;
}

bool isSafeFileNameComponent(std::string_view text) {
  // The explicit length 4 keeps the NUL in the searched set; a plain C string would end before it.
  return !text.empty() && text.front() != '.' &&
         text.find_first_of(std::string_view("/\\%\0", 4)) == std::string_view::npos;
}

bool isHttpsURL(const platform::URL& url) {
  const std::string& scheme = url.scheme();
  auto host = url.host();
  // The length test comes first because std::equal reads as many characters of "https" as the
  // scheme has.
  return scheme.size() == 5 &&
         std::equal(
             scheme.begin(), scheme.end(), "https",
             [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }) &&
         host && !host->empty();
}

}  // namespace orvu
