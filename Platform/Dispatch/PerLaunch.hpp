#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

// One launch of the app: process-wide state (shared instances, settings) is
// made on first use and lives until the process ends.
//
// A test harness that runs many tests in one process ends the launch between
// them with relaunchForTesting(), so that each test starts as at launch:
// state held in a PerLaunch is made afresh on its next use, the main queue
// drops what waits on it and the clock drops its pending work and runs real
// again. Nothing else calls it.
//
// Work keeps the launch of the code that handed it over (queues, the clock
// and transfers bind it), so what an earlier launch left running goes on
// with that launch's state and never reaches the next one's.
class Launch {
 public:
  // The launch of the calling code.
  static std::uint64_t current();
  static void relaunchForTesting();
  // For state that lives across launches (the main queue, the clock): what
  // a relaunch clears of it. Called while the relaunch runs, in order.
  static void atRelaunch(std::function<void()> clear);

  // `work`, to run later in the launch of the code that binds it now.
  template <class F>
  static auto bind(F work) {
    return [launch = current(), work = std::move(work)](auto&&... args) mutable {
      Scope scope(launch);
      return work(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  // Runs the calling thread in `launch` while it lives.
  class Scope {
   public:
    explicit Scope(std::uint64_t launch);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::optional<std::uint64_t> previous_;
  };
};

// A value of the calling code's launch, made by `make` (or default) on first
// use in that launch. Values are never destroyed, since work of their launch
// may still hold them; hold the PerLaunch itself by a leaked pointer too.
template <class T>
class PerLaunch {
 public:
  PerLaunch() : make_([] { return new T(); }) {}
  template <class Make>
  explicit PerLaunch(Make make) : make_([make = std::move(make)] { return new T(make()); }) {}
  PerLaunch(const PerLaunch&) = delete;
  PerLaunch& operator=(const PerLaunch&) = delete;

  T& get() {
    std::lock_guard lock(mutex_);
    T*& value = values_[Launch::current()];
    if (!value) value = make_();
    return *value;
  }

 private:
  std::mutex mutex_;
  std::function<T*()> make_;
  std::map<std::uint64_t, T*> values_;  // by launch
};

}  // namespace platform
