#include "Platform/Foundation/RandomBytes.hpp"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace platform {

void fillRandomBytes(std::uint8_t* data, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    auto got = ::getrandom(data + filled, size - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      break;
    }
  }
  // Without getrandom (a very old kernel) the standard device is the fallback.
  if (filled < size) {
    std::random_device device;
    for (; filled < size; ++filled) data[filled] = static_cast<std::uint8_t>(device());
  }
}

}  // namespace platform
