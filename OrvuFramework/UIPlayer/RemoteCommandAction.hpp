#pragma once

#include <variant>

namespace orvu {

// A command from the system's media controls, as the screen carries it out.
// The alternative's index is the command's tag (0 to 3).
struct RemoteCommandAction {
  // Seconds to jump forward.
  struct SkipForward {
    double seconds;
  };
  // Seconds to jump back.
  struct SkipBackward {
    double seconds;
  };
  // An absolute position in seconds.
  struct Seek {
    double position;
  };
  struct ChangeRate {
    float rate;
  };
  using Value = std::variant<SkipForward, SkipBackward, Seek, ChangeRate>;

  static RemoteCommandAction skipForward(double seconds) { return {SkipForward{seconds}}; }
  static RemoteCommandAction skipBackward(double seconds) { return {SkipBackward{seconds}}; }
  static RemoteCommandAction seek(double position) { return {Seek{position}}; }
  static RemoteCommandAction changeRate(float rate) { return {ChangeRate{rate}}; }

  Value value;
};

}  // namespace orvu
