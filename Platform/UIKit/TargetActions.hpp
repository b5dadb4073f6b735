#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace platform {

// The target-action pairs of a control or a gesture recogniser. Targets are
// held weakly: a target that is gone receives nothing.
template <class Sender>
class TargetActions {
 public:
  using Action = std::function<void(Sender& sender)>;

  // `action` runs for any of `events` while `target` lives.
  void add(std::weak_ptr<const void> target, Action action, unsigned events) {
    if (action && events != 0) entries_.push_back({std::move(target), std::move(action), events});
  }
  // A member of `target` as the action; `Derived` is the sender's own type.
  template <class T, class Derived>
  static Action bind(const std::shared_ptr<T>& target, void (T::*method)(Derived&)) {
    return [weak = std::weak_ptr<T>(target), method](Sender& sender) {
      if (auto held = weak.lock()) ((*held).*method)(static_cast<Derived&>(sender));
    };
  }

  // Runs, in the order they were added, the actions for any of `events`
  // whose target lives. Pairs added meanwhile wait for the next send.
  void send(Sender& sender, unsigned events) const {
    const auto entries = entries_;
    for (const auto& entry : entries) {
      if ((entry.events & events) != 0 && entry.target.lock()) entry.action(sender);
    }
  }

 private:
  struct Entry {
    std::weak_ptr<const void> target;
    Action action;
    unsigned events;
  };
  std::vector<Entry> entries_;
};

}  // namespace platform
