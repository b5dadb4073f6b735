#pragma once

#include <cstdint>
#include <vector>

namespace uikittest {

using Bytes = std::vector<std::uint8_t>;

inline void appendBigEndian(Bytes& out, std::uint32_t value, int width) {
  for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) out.push_back((value >> shift) & 0xFF);
}

// The start of a PNG file: signature and header chunk (the rest is not read).
inline Bytes pngHeader(std::uint32_t width, std::uint32_t height) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  appendBigEndian(out, 13, 4);
  out.insert(out.end(), {'I', 'H', 'D', 'R'});
  appendBigEndian(out, width, 4);
  appendBigEndian(out, height, 4);
  out.insert(out.end(), {8, 6, 0, 0, 0});
  return out;
}

// A JPEG start: SOI, an APP0 segment, then a baseline start-of-frame.
inline Bytes jpegHeader(std::uint16_t width, std::uint16_t height) {
  Bytes out{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F'};
  out.insert(out.end(), {0xFF, 0xC0, 0x00, 0x0B, 8});
  appendBigEndian(out, height, 2);
  appendBigEndian(out, width, 2);
  out.insert(out.end(), {1, 1, 0x11, 0});
  return out;
}

}  // namespace uikittest
