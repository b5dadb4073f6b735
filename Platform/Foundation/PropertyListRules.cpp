#include "Platform/Foundation/PropertyListRules.hpp"

#include <cmath>
#include <limits>

namespace platform {

bool PropertyListRules::isValidText(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::optional<PropertyListRules::DateParts> PropertyListRules::dateParts(Date date) {
  double since2001 = date.timeIntervalSince1970 - epochOffset;
  double whole = std::floor(since2001);
  if (!std::isfinite(since2001) || whole < std::numeric_limits<std::int32_t>::min() ||
      whole >= std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  auto seconds = static_cast<std::int32_t>(whole);
  auto microseconds = static_cast<std::int32_t>(std::lround((since2001 - whole) * 1e6));
  if (microseconds >= 1'000'000) {
    ++seconds;
    microseconds -= 1'000'000;
  }
  return DateParts{seconds, microseconds};
}

}  // namespace platform
