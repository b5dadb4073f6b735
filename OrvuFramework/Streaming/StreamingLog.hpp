#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvu {

// The one place where the streaming code hands over its log lines, so the
// library's logger can be wired in without touching the callers. Lines never
// carry credentials, request bodies or licences.
// Threading: every member may be called from any thread; the sink runs on the
// writer's thread, outside any lock.
struct StreamingLog {
  enum class Level { debug, info, warning, error };

  struct Line {
    Level level = Level::info;
    std::string text;

    friend bool operator==(const Line&, const Line&) = default;
  };

  using Sink = std::function<void(const Line&)>;

  static void write(const Line& line);
  static void write(const std::vector<Line>& lines);

  // Replaces where lines go; none restores the default: the library's log
  // helpers (debug lines through debugLog, the others at their level).
  static void setSink(Sink sink);
};

}  // namespace orvu
