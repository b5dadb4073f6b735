#pragma once

#include <cstdint>
#include <span>

namespace platform::protobuf {

// Strict UTF-8 (RFC 3629): rejects overlong forms, surrogates and values above U+10FFFF.
bool isValidUtf8(std::span<const std::uint8_t> bytes);

}  // namespace platform::protobuf
