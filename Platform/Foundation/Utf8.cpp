#include "Platform/Foundation/Utf8.hpp"

#include <bit>
#include <cstring>

namespace platform {

bool isValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  const auto trail = [](unsigned char c) { return (c & 0xc0) == 0x80; };
  while (p < end) {
    // ASCII eight bytes at a time, up to the first byte that is none.
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      const std::uint64_t high = word & 0x8080808080808080ull;
      if (high == 0) {
        p += 8;
        continue;
      }
      p += std::countr_zero(high) / 8;  // little-endian: the first byte is the lowest
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
    } else if (c < 0xc2) {  // a trail byte, or a two-byte form of ASCII
      return false;
    } else if (c < 0xe0) {
      if (end - p < 2 || !trail(p[1])) return false;
      p += 2;
    } else if (c < 0xf0) {  // no three-byte form of less, no surrogates
      if (end - p < 3 || !trail(p[1]) || !trail(p[2]) || (c == 0xe0 && p[1] < 0xa0) ||
          (c == 0xed && p[1] > 0x9f))
        return false;
      p += 3;
    } else if (c < 0xf5) {  // no four-byte form of less, nothing past U+10FFFF
      if (end - p < 4 || !trail(p[1]) || !trail(p[2]) || !trail(p[3]) ||
          (c == 0xf0 && p[1] < 0x90) || (c == 0xf4 && p[1] > 0x8f))
        return false;
      p += 4;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace platform
