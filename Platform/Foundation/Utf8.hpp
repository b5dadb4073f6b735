#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, no
// truncated sequence at the end. The one check of the library and its
// stand-ins; text that fails it goes through the callers' own repair.
bool isValidUtf8(std::string_view text);

inline bool isValidUtf8(std::span<const std::uint8_t> bytes) {
  return isValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace platform
