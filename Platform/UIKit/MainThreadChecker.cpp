#include "Platform/UIKit/MainThreadChecker.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {
namespace {

struct State {
  std::mutex mutex;
  std::shared_ptr<const MainThreadChecker::Handler> handler;
};

State& state() {
  static auto* instance = [] {
    auto* made = new State();
    Launch::atRelaunch([made] {
      std::lock_guard lock(made->mutex);
      made->handler.reset();
    });
    return made;
  }();
  return *instance;
}

}  // namespace

void MainThreadChecker::check(const char* member) {
  if (DispatchQueue::isMainThread()) return;
  std::shared_ptr<const Handler> handler;
  {
    std::lock_guard lock(state().mutex);
    handler = state().handler;
  }
  if (handler) {
    (*handler)(member);
    return;
  }
#ifdef NDEBUG
  std::fprintf(stderr, "warning: UI member %s used off the main thread\n", member);
#else
  std::fprintf(stderr, "UI member %s used off the main thread\n", member);
  std::abort();
#endif
}

void MainThreadChecker::setViolationHandler(Handler handler) {
  auto held = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
  std::lock_guard lock(state().mutex);
  state().handler = std::move(held);
}

}  // namespace platform
