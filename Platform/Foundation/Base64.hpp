#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Standard Base64 (RFC 4648 alphabet, "=" padding). Stateless.
struct Base64 {
  enum class Options { strict, ignoreUnknownCharacters };

  static std::string encode(std::span<const std::uint8_t> bytes);

  // Strict: the length is a multiple of 4, every character is in the
  // alphabet, and "=" appears only as one or two final padding characters.
  // ignoreUnknownCharacters first drops every character that is neither in
  // the alphabet nor "=", then applies the same rules. None on any breach.
  static std::optional<std::vector<std::uint8_t>> decode(std::string_view text,
                                                         Options options = Options::strict);
};

}  // namespace platform
