#pragma once

#include <functional>
#include <mutex>
#include <utility>

#include "Platform/Combine/AnyCancellable.hpp"
#include "Platform/Combine/ObservableObject.hpp"
#include "Platform/Combine/SubscriberList.hpp"

namespace platform {

// A published value of an observable object. Every assignment, also of an
// unchanged value, first announces the change on the owner's change
// publisher, then hands the new value to the value's own subscribers, and
// only then stores it: announcements come before the change takes effect.
//
// Threading: reads and assignments from any thread; subscribers run on the
// assigning thread, without a lock held.
template <class T>
class Published {
 public:
  // The value's own publisher: a new subscriber receives the current value
  // at once, then each assigned value before it is stored.
  class Publisher {
   public:
    AnyCancellable sink(std::function<void(const T&)> receive) {
      receive(owner_.value());
      return owner_.subscribers_.add(std::move(receive));
    }

   private:
    friend class Published;
    explicit Publisher(Published& owner) : owner_(owner) {}
    Published& owner_;
  };

  Published(ObservableObject& object, T initial = T())
      : objectWillChange_(object.objectWillChange()), value_(std::move(initial)) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  T value() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  void set(T newValue) {
    objectWillChange_.send();
    subscribers_.send(newValue);
    std::lock_guard lock(mutex_);
    value_ = std::move(newValue);
  }
  Published& operator=(T newValue) {
    set(std::move(newValue));
    return *this;
  }

  Publisher& publisher() { return publisher_; }

 private:
  ObservableObjectPublisher& objectWillChange_;
  mutable std::mutex mutex_;
  T value_;
  SubscriberList<const T&> subscribers_;
  Publisher publisher_{*this};
};

}  // namespace platform
