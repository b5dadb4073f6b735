#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Platform/Combine/AnyCancellable.hpp"

namespace platform {

// The subscribers of one publisher, called in the order they subscribed.
//
// Threading: any thread. Subscribers run on the sending thread without a
// lock held, so a subscriber may subscribe, cancel or send. A subscription
// cancelled while a send runs on another thread may still receive that send;
// once cancel() has returned on the sending thread it receives nothing more.
template <class... Args>
class SubscriberList {
 public:
  using Subscriber = std::function<void(Args...)>;

  SubscriberList() : state_(std::make_shared<State>()) {}
  SubscriberList(const SubscriberList&) = delete;
  SubscriberList& operator=(const SubscriberList&) = delete;

  AnyCancellable add(Subscriber subscriber) {
    std::uint64_t id;
    {
      std::lock_guard lock(state_->mutex);
      id = state_->nextId++;
      state_->subscribers.emplace(id, std::make_shared<Subscriber>(std::move(subscriber)));
    }
    return AnyCancellable([weak = std::weak_ptr<State>(state_), id] {
      if (auto state = weak.lock()) {
        std::lock_guard lock(state->mutex);
        state->subscribers.erase(id);
      }
    });
  }

  void send(Args... args) const {
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Subscriber>>> snapshot;
    {
      std::lock_guard lock(state_->mutex);
      snapshot.assign(state_->subscribers.begin(), state_->subscribers.end());
    }
    for (const auto& [id, subscriber] : snapshot) {
      if (stillSubscribed(id)) (*subscriber)(args...);
    }
  }

  std::size_t count() const {
    std::lock_guard lock(state_->mutex);
    return state_->subscribers.size();
  }

 private:
  struct State {
    std::mutex mutex;
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, std::shared_ptr<Subscriber>> subscribers;
  };

  bool stillSubscribed(std::uint64_t id) const {
    std::lock_guard lock(state_->mutex);
    return state_->subscribers.count(id) > 0;
  }

  // Shared with the tokens, which may outlive the list.
  std::shared_ptr<State> state_;
};

}  // namespace platform
