#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// What an uncaught exception tells its handler.
struct Exception {
  std::string name;
  std::optional<std::string> reason;
  std::vector<std::string> callStackSymbols;
};

// A plain function, so that a caller can compare, save, chain and restore
// handlers.
using UncaughtExceptionHandler = void (*)(const Exception&);

// The installed handler; none at start.
// Threading: the slot may be read and replaced from any thread.
UncaughtExceptionHandler getUncaughtExceptionHandler();
// Installs `handler` (none uninstalls) and returns the one it replaces. The
// first handler also hooks the runtime's terminate: a C++ exception that
// escapes then reaches the handler with its type name, what() and the stack
// from the throw site, and the process aborts.
UncaughtExceptionHandler setUncaughtExceptionHandler(UncaughtExceptionHandler handler);
// Calls the installed handler, if any, with `exception` on the calling thread
// and returns; ending the process is left to the caller.
void raiseUncaughtException(const Exception& exception);

}  // namespace platform
