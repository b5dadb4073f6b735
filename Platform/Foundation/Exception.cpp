#include "Platform/Foundation/Exception.hpp"

#include <atomic>

#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {
namespace {
// The handler of the current launch.
std::atomic<UncaughtExceptionHandler>& installedHandler() {
  static auto* handler = new PerLaunch<std::atomic<UncaughtExceptionHandler>>;
  return handler->get();
}
}  // namespace

UncaughtExceptionHandler getUncaughtExceptionHandler() {
  return installedHandler().load();
}

UncaughtExceptionHandler setUncaughtExceptionHandler(UncaughtExceptionHandler handler) {
  return installedHandler().exchange(handler);
}

void raiseUncaughtException(const Exception& exception) {
  if (auto handler = installedHandler().load()) handler(exception);
}

}  // namespace platform
