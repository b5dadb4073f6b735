#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::protobuf {

// A 64-bit hasher for message walks. Its values are stable within one process only.
class Hasher {
 public:
  void combine(std::uint64_t value) { state_ = mix(state_ ^ value, 0x9E3779B97F4A7C15ULL); }
  void combineBytes(std::span<const std::uint8_t> bytes);
  std::size_t finish() const {
    return static_cast<std::size_t>(mix(state_, 0xD6E8FEB86659FD93ULL));
  }

 private:
  static std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
  }

  std::uint64_t state_ = 0x243F6A8885A308D3ULL;
};

}  // namespace platform::protobuf
