#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// SHA-256 of a byte string, computed here without any library state, so it
// stays usable while the process exits and the crypto library is torn down.
// Threading: a pure function, any thread.
struct SHA256 {
  using Digest = std::array<std::uint8_t, 32>;
  static Digest digest(std::string_view bytes);
  // The digest as 64 lower-case hex digits.
  static std::string hexDigest(std::string_view bytes);
};

}  // namespace platform
