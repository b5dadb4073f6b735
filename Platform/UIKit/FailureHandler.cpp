/*
 * Keeps one replaceable handler behind a mutex. run() shares ownership of it and calls it after
 * unlocking, so a handler may call set() and even replace itself while it runs.
 */
#include "Platform/UIKit/FailureHandler.hpp"

#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {

FailureHandler::FailureHandler() {
  Launch::atRelaunch([this] { set(nullptr); });
}

void FailureHandler::set(Handler handler) {
  // An empty function is stored as a null pointer, which run() reports as false.
  auto held = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
  std::lock_guard lock(mutex_);
  handler_ = std::move(held);
}

bool FailureHandler::run(const std::string& message) const {
  std::shared_ptr<const Handler> handler;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  if (!handler) return false;
  (*handler)(message);
  return true;
}

}  // namespace platform
