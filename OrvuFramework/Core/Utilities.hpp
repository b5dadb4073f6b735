#pragma once

#include <string>
#include <string_view>

#include "Platform/Foundation/URL.hpp"

// Small stateless helpers shared across the library. Safe on any thread.
namespace orvu {

// "mm:ss", or "h:mm:ss" from one hour on (hours padded to two characters
// with a space); with `compactMinutes` minutes below 10 take one digit and a
// leading space. Seconds are truncated toward zero; a negative time keeps the
// sign on each non-zero part. Not finite: the empty text. Beyond the 64-bit
// range: the time of the nearest 64-bit second count.
std::string timeText(double fromSeconds, bool compactMinutes);

// `value` rounded to `digits` significant digits, halves away from zero. The
// rounding works on the shortest decimal text that reads back as `value`, so
// 2.675 to three digits is 2.68. Zero gives 0. A result that no double can
// hold, a value that is not finite or a digit count below 1 gives `value`
// unchanged.
double roundToSignificantDigits(double value, int digits);

// The double whose shortest text is the float's shortest text, for writing a
// 32-bit value to JSON (which holds doubles): 1.1F becomes 1.1, not
// 1.100000023841858, and reads back to the same float.
double shortestDouble(float value);

// The machine name the operating system reports (uname), for example the
// processor architecture; empty if the call fails.
std::string deviceModelIdentifier();

// Whether text from a server or a host (a video id, a key id) may become one
// file-name or defaults-key component: not empty, no leading ".", and no "/",
// "\", "%" or NUL in it.
bool isSafeFileNameComponent(std::string_view text);

// Whether `url` is https (in any case) with a host: the only kind of address
// the library sends credentials to or takes keys and certificates from.
bool isHttpsURL(const platform::URL& url);

}  // namespace orvu
