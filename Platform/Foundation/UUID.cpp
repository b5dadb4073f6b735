/*
 * Makes identifiers from 16 random bytes and formats them as hexadecimal text.
 */
#include "Platform/Foundation/UUID.hpp"

#include "Platform/Foundation/RandomBytes.hpp"

namespace platform {

UUID UUID::random() {
  UUID uuid;
  fillRandomBytes(uuid.bytes.data(), uuid.bytes.size());
  // Only the high four bits are replaced: 0xFF becomes 0x4F.
  uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);  // version 4
  uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return uuid;
}

std::string UUID::uuidString() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before these bytes split 32 digits into 8-4-4-4-12, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

}  // namespace platform
