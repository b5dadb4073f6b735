/*
 * Feeds a buffer into the hash as its length followed by 8-byte words.
 */
#include "Platform/Protobuf/Hasher.hpp"

#include <cstring>

namespace platform::protobuf {

void Hasher::combineBytes(std::span<const std::uint8_t> bytes) {
  combine(bytes.size());
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    combine(word);
    p += 8;
    left -= 8;
  }
  if (left) {
    // A 3-byte tail is padded with five zero bytes; the length keeps it distinct from real zeros.
    std::uint64_t word = 0;
    std::memcpy(&word, p, left);
    combine(word);
  }
}

}  // namespace platform::protobuf
