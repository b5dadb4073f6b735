#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/Foundation/Observation.hpp"

namespace platform {

// What a key-value observer asks for. initial: the handler is called once
// from observe() with the current value as the new value. newValue / oldValue:
// which values a change carries.
struct ObservingOptions {
  bool initial = false;
  bool newValue = false;
  bool oldValue = false;
};

template <class T>
struct ObservedChange {
  std::optional<T> oldValue;
  std::optional<T> newValue;
};

// A property that can be observed for changes.
//
// Threading: get/set/observe may be called from any thread. Handlers run on
// the thread that makes the change, with no lock held, so a handler may read
// or set the property, invalidate its own observation and observe again.
// Observations added while a change is being announced do not receive that
// change. Changes from several threads at once are announced in no
// guaranteed order.
template <class T>
class Observable {
 public:
  using Change = ObservedChange<T>;
  using Handler = std::function<void(const Change&)>;

  Observable() : Observable(T{}) {}
  explicit Observable(T value) : core_(std::make_shared<Core>(std::move(value))) {}
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  T get() const {
    std::lock_guard lock(core_->mutex);
    return core_->value;
  }

  void set(T value) {
    std::vector<std::shared_ptr<Entry>> entries;
    std::optional<T> old;
    {
      std::lock_guard lock(core_->mutex);
      old = std::exchange(core_->value, value);
      entries = core_->entries;
    }
    for (const auto& entry : entries) {
      if (!entry->isValid()) continue;
      Change change;
      if (entry->options.oldValue) change.oldValue = old;
      if (entry->options.newValue) change.newValue = value;
      entry->handler(change);
    }
  }

  Observation observe(ObservingOptions options, Handler handler) {
    auto entry = std::make_shared<Entry>(options, std::move(handler));
    std::weak_ptr<Core> weakCore = core_;
    Entry* raw = entry.get();
    entry->detach_ = [weakCore, raw] {
      if (auto core = weakCore.lock()) {
        std::lock_guard lock(core->mutex);
        std::erase_if(core->entries, [raw](const auto& e) { return e.get() == raw; });
      }
    };
    std::optional<T> current;
    {
      std::lock_guard lock(core_->mutex);
      core_->entries.push_back(entry);
      if (options.initial) current = core_->value;
    }
    Observation token(entry);
    if (current) {
      Change change;
      if (options.newValue) change.newValue = std::move(current);
      entry->handler(change);
    }
    return token;
  }

 private:
  struct Entry : ObservationState {
    Entry(ObservingOptions o, Handler h) : options(o), handler(std::move(h)) {}
    const ObservingOptions options;
    const Handler handler;
  };
  struct Core {
    explicit Core(T v) : value(std::move(v)) {}
    std::mutex mutex;  // guards value and entries
    T value;
    std::vector<std::shared_ptr<Entry>> entries;
  };
  std::shared_ptr<Core> core_;
};

}  // namespace platform
