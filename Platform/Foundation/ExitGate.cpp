#include "Platform/Foundation/ExitGate.hpp"

#include <cstdlib>

namespace platform {

ExitGate& ExitGate::fileWrites() {
  static auto* gate = [] {
    auto* made = new ExitGate;  // never destroyed: exit handlers use it
    std::atexit([] { fileWrites().close(); });
    return made;
  }();
  return *gate;
}

}  // namespace platform
