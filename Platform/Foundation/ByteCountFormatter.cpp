/*
 * Picks a decimal unit for a byte count by formatting the value, reading the text back and moving
 * up while the rounded number reaches 1000. Counts below 1000 skip this and are written as whole
 * bytes.
 */
#include "Platform/Foundation/ByteCountFormatter.hpp"

#include <array>
#include <charconv>
#include <string>

namespace platform {
namespace {

struct Unit {
  const char* name;
  int decimals;
};
// The last unit is enough: the largest magnitude, 2^63, is about 9.22 EB.
constexpr std::array<Unit, 6> kUnits{
    {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};

std::string fixed(double value, int decimals) {
  char text[64];
  const auto written =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  std::string out(text, written.ptr);
  // Only digits after a point are trimmed, so "1.50" becomes "1.5" while "150" keeps its zero.
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out;
}

double readBack(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

std::string ByteCountFormatter::string(std::int64_t byteCount, CountStyle) {
  // The magnitude as unsigned: INT64_MIN has no positive counterpart.
  const bool negative = byteCount < 0;
  const std::uint64_t magnitude = negative
                                      ? std::uint64_t{0} - static_cast<std::uint64_t>(byteCount)
                                      : static_cast<std::uint64_t>(byteCount);
  const std::string sign = negative ? "-" : "";
  if (magnitude < 1000) {
    return sign + std::to_string(magnitude) + (magnitude == 1 ? " byte" : " bytes");
  }
  double value = static_cast<double>(magnitude) / 1000;
  std::size_t unit = 0;
  // Move up a unit when the rounded text would read 1000 or more.
  while (unit + 1 < kUnits.size() && readBack(fixed(value, kUnits[unit].decimals)) >= 1000) {
    // 999600 bytes is 999.6, which would read "1000 KB"; one step up gives 0.9996, written as "1
    // MB".
    value /= 1000;
    ++unit;
  }
  return sign + fixed(value, kUnits[unit].decimals) + " " + kUnits[unit].name;
}

}  // namespace platform
