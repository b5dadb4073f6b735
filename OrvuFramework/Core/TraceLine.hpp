#pragma once

#include <string>
#include <string_view>

namespace orvu {

// "Function: " + signature + ", file: " + type name + suffix: the entry and
// step traces the library prints at info level.
inline std::string traceLine(std::string_view signature, std::string_view typeName,
                             std::string_view suffix = {}) {
  std::string line = "Function: ";
  line += signature;
  line += ", file: ";
  line += typeName;
  line += suffix;
  return line;
}

}  // namespace orvu
