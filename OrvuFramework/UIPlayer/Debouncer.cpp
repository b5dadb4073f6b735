#include "OrvuFramework/UIPlayer/Debouncer.hpp"

#include <utility>

#include "Platform/Foundation/Timer.hpp"

namespace orvu {

void Debouncer::debounce(std::function<void()> action) {
  if (timer_) timer_->invalidate();
  handler_ = std::move(action);
  timer_ = platform::Timer::scheduledTimer(
      timeInterval, false, [weak = weak_from_this()](platform::Timer& fired) {
        auto self = weak.lock();
        if (!self || !fired.isValid()) return;
        // The handler may debounce again: it is taken out before it runs.
        if (auto handler = std::exchange(self->handler_, nullptr)) handler();
      });
}

}  // namespace orvu
