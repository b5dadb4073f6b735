#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

// A random (version 4, RFC 4122 variant) universally unique identifier.
struct UUID {
  std::array<std::uint8_t, 16> bytes{};

  // A fresh random identifier; never fails.
  static UUID random();
  // Upper-case text, 8-4-4-4-12 hexadecimal digits.
  std::string uuidString() const;

  friend bool operator==(const UUID&, const UUID&) = default;
};

}  // namespace platform
