#include "Platform/Foundation/Observation.hpp"

namespace platform {

Observation& Observation::operator=(Observation&& other) noexcept {
  if (this != &other) {
    invalidate();
    state_ = std::move(other.state_);
  }
  return *this;
}

void Observation::invalidate() {
  // Keep the state alive locally: detaching may drop the property's copy
  // while this very handler is running.
  auto state = std::move(state_);
  if (!state || !state->valid_.exchange(false)) return;
  if (state->detach_) state->detach_();
}

}  // namespace platform
