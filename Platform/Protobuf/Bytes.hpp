#pragma once

#include <cstdint>
#include <vector>

namespace platform::protobuf {

// A byte buffer: the in-memory form of `bytes` fields and of the store of unrecognised fields.
// Kept distinct from std::string, which holds UTF-8 text.
using Bytes = std::vector<std::uint8_t>;

}  // namespace platform::protobuf
