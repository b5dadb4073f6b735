#pragma once

#include "Platform/Combine/AnyCancellable.hpp"
#include "Platform/Combine/SubscriberList.hpp"

namespace platform {

// An observable object's change publisher: it announces that the object is
// about to change. Threading: as SubscriberList.
class ObservableObjectPublisher {
 public:
  ObservableObjectPublisher() = default;
  ObservableObjectPublisher(const ObservableObjectPublisher&) = delete;
  ObservableObjectPublisher& operator=(const ObservableObjectPublisher&) = delete;

  AnyCancellable sink(std::function<void()> receive) {
    return subscribers_.add(std::move(receive));
  }
  void send() const { subscribers_.send(); }

 private:
  SubscriberList<> subscribers_;
};

// An object whose published values announce their changes on
// objectWillChange() before they take effect.
class ObservableObject {
 public:
  ObservableObject() = default;
  ObservableObject(const ObservableObject&) = delete;
  ObservableObject& operator=(const ObservableObject&) = delete;
  virtual ~ObservableObject() = default;

  ObservableObjectPublisher& objectWillChange() { return objectWillChange_; }

 private:
  ObservableObjectPublisher objectWillChange_;
};

}  // namespace platform
