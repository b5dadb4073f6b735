#pragma once

#include <functional>
#include <string>
#include <utility>

namespace platform {

// The rule that views and controls are touched on the main thread only.
// Every setter and every change of the view tree calls check() with its own
// name; called from any other thread, the violation goes to the handler.
//
// Without a handler of its own, a violation prints a message and aborts in a
// build with assertions on (the dev preset), so that a UI step off the main
// queue cannot go unnoticed there; elsewhere it prints the same message as a
// warning and goes on, as the platform's own checker does in a release build.
// Tests set a handler to see the violation without ending the process; a new
// launch puts the default back.
//
// Threading: check() and setViolationHandler() are safe from any thread; the
// handler runs on the violating thread.
class MainThreadChecker {
 public:
  using Handler = std::function<void(const std::string& member)>;

  static void check(const char* member);
  // Checks, then stores `value` in `field`: the body of most setters.
  template <class Field, class Value>
  static void set(const char* member, Field& field, Value&& value) {
    check(member);
    field = std::forward<Value>(value);
  }
  // None: the default above.
  static void setViolationHandler(Handler handler);
};

}  // namespace platform
