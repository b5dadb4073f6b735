/*
 * Ends the program with a message, after giving an installed handler the chance to leave by
 * throwing.
 */
#include "OrvuFramework/Core/FatalError.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace orvu {
namespace {

struct Hook {
  std::mutex mutex;
  std::shared_ptr<const FatalErrorHandler> handler;
};

Hook& hook() {
  // Never deleted, so a fatal error during static destruction still finds the mutex and the
  // handler.
  static auto* instance = new Hook;
  return *instance;
}

}  // namespace

void fatalError(const std::string& message, const char* file, int line) {
  // Copied out so that the handler runs unlocked and stays alive even if another thread replaces
  // it meanwhile.
  std::shared_ptr<const FatalErrorHandler> handler;
  {
    std::lock_guard lock(hook().mutex);
    handler = hook().handler;
  }
  if (handler) (*handler)(message, file, line);
  std::fprintf(stderr, "Fatal error: %s: file %s, line %d\n", message.c_str(), file, line);
  std::abort();
}

void setFatalErrorHandler(FatalErrorHandler handler) {
  auto held = handler ? std::make_shared<const FatalErrorHandler>(std::move(handler)) : nullptr;
  std::lock_guard lock(hook().mutex);
  hook().handler = std::move(held);
}

}  // namespace orvu
