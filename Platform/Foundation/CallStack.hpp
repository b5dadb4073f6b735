#pragma once

#include <string>
#include <vector>

namespace platform {

// The calling thread's stack as texts, one per frame from the innermost
// outwards, numbered from 0: "<index> <module base name> 0x<address> <symbol
// or ???> + <offset> [<module>+0x<offset in module>]". Frames above a throw
// (this stand-in's own and the runtime's throw and terminate path) are left
// out when the stack is taken while an exception terminates the process.
struct CallStack {
  static std::vector<std::string> symbolsFromThrowSite();
  // One frame's text for a return address.
  static std::string frameText(std::size_t index, void* returnAddress);
};

}  // namespace platform
