#include "Platform/Foundation/Exception.hpp"

#include <atomic>

namespace platform {
namespace {
std::atomic<UncaughtExceptionHandler> installedHandler{nullptr};
}

UncaughtExceptionHandler getUncaughtExceptionHandler() {
  return installedHandler.load();
}

UncaughtExceptionHandler setUncaughtExceptionHandler(UncaughtExceptionHandler handler) {
  return installedHandler.exchange(handler);
}

void raiseUncaughtException(const Exception& exception) {
  if (auto handler = installedHandler.load()) handler(exception);
}

}  // namespace platform
