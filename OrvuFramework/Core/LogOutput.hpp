#pragma once

#include <functional>
#include <string_view>

namespace orvu {

// Where the library's console lines go: standard output unless a sink is set
// (tests capture the lines this way). Every line the library prints, with or
// without the log prefix, passes through writeLine().
// Threading: any thread; lines are written whole, one at a time.
class LogOutput {
 public:
  // Receives one line without its newline.
  using Sink = std::function<void(std::string_view line)>;

  // Writes `line` and a newline.
  static void writeLine(std::string_view line);
  // An empty sink restores standard output.
  static void setSink(Sink sink);
};

}  // namespace orvu
