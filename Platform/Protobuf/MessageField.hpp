#pragma once

#include <memory>
#include <utility>

namespace platform::protobuf {

// A singular message field, which has presence. Reading an absent one yields the message
// type's default instance. Held on the heap so that a type may contain itself.
template <class M>
class MessageField {
 public:
  using value_type = M;

  MessageField() = default;
  MessageField(const MessageField& other)
      : value_(other.value_ ? std::make_unique<M>(*other.value_) : nullptr) {}
  MessageField(MessageField&&) noexcept = default;
  MessageField& operator=(const MessageField& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<M>(*other.value_) : nullptr;
    return *this;
  }
  MessageField& operator=(MessageField&&) noexcept = default;

  bool has() const { return value_ != nullptr; }
  const M& get() const { return value_ ? *value_ : M::defaultInstance(); }
  const M& operator*() const { return get(); }
  const M* operator->() const { return &get(); }
  // Makes the field present (at the type's default when it was absent) for writing.
  M& mut() {
    if (!value_) value_ = std::make_unique<M>();
    return *value_;
  }
  void set(M value) { value_ = std::make_unique<M>(std::move(value)); }
  void clear() { value_.reset(); }

  friend bool operator==(const MessageField& a, const MessageField& b) {
    if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
    return *a.value_ == *b.value_;
  }

 private:
  std::unique_ptr<M> value_;
};

}  // namespace platform::protobuf
