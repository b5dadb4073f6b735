#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Fills `data` with bytes from the system's generator (getrandom). Needs no
// library state, so it works while the process exits.
// Threading: any thread.
void fillRandomBytes(std::uint8_t* data, std::size_t size);

}  // namespace platform
