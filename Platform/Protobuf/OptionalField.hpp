#pragma once

#include <utility>

namespace platform::protobuf {

// A proto3 `optional` field: a value and a presence flag. Absent, it reads as the kind's
// default; present, it counts as set even when it holds the default.
template <class T>
class OptionalField {
 public:
  using value_type = T;

  OptionalField() = default;

  bool has() const { return present_; }
  const T& get() const { return value_; }
  T& mut() {
    present_ = true;
    return value_;
  }
  void set(T value) {
    value_ = std::move(value);
    present_ = true;
  }
  void clear() {
    value_ = T{};
    present_ = false;
  }

  friend bool operator==(const OptionalField& a, const OptionalField& b) {
    return a.present_ == b.present_ && (!a.present_ || a.value_ == b.value_);
  }

 private:
  T value_{};  // always the default while absent
  bool present_ = false;
};

}  // namespace platform::protobuf
