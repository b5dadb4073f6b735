#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace platform {

// Shared between an observed property and the token of one observation.
class ObservationState {
 public:
  virtual ~ObservationState() = default;
  bool isValid() const { return valid_.load(); }

 private:
  friend class Observation;
  std::atomic<bool> valid_{true};
  std::function<void()> detach_;  // set once, before the token is handed out
  template <class T>
  friend class Observable;
};

// The token of one key-value observation. invalidate() (or destroying the
// token, or assigning another observation to it) stops it: once that returns,
// the handler is not started again. Safe to call from inside the handler.
// One token is used by one thread at a time.
class Observation {
 public:
  Observation() = default;
  explicit Observation(std::shared_ptr<ObservationState> state) : state_(std::move(state)) {}
  Observation(Observation&& other) noexcept = default;
  Observation& operator=(Observation&& other) noexcept;
  Observation(const Observation&) = delete;
  Observation& operator=(const Observation&) = delete;
  ~Observation() { invalidate(); }

  void invalidate();
  bool isValid() const { return state_ && state_->isValid(); }

 private:
  std::shared_ptr<ObservationState> state_;
};

}  // namespace platform
