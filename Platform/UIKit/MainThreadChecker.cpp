/*
 * Reports a UI member used off the main thread, first to the handler if one is set and otherwise
 * to stderr, then aborts unless NDEBUG is defined.
 */
#include "Platform/UIKit/MainThreadChecker.hpp"

#include <cstdio>
#include <cstdlib>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/UIKit/FailureHandler.hpp"

namespace platform {
namespace {

FailureHandler& handler() {
  // Never deleted, because the relaunch hook registered by the constructor keeps a pointer to it.
  static auto* instance = new FailureHandler();
  return *instance;
}

}  // namespace

void MainThreadChecker::check(const char* member) {
  if (DispatchQueue::isMainThread() || handler().run(member)) return;
#ifdef NDEBUG
  std::fprintf(stderr, "warning: UI member %s used off the main thread\n", member);
#else
  std::fprintf(stderr, "UI member %s used off the main thread\n", member);
  std::abort();
#endif
}

void MainThreadChecker::setViolationHandler(Handler handler_) {
  handler().set(std::move(handler_));
}

}  // namespace platform
