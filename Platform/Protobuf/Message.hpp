#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/Protobuf/Bytes.hpp"
#include "Platform/Protobuf/DecodeStatus.hpp"
#include "Platform/Protobuf/FieldVisitor.hpp"

namespace platform::protobuf {

// What every generated message offers through a value of any message type. Values are plain
// values without locks: one that no thread changes may be read from several threads.
class Message {
 public:
  virtual ~Message() = default;

  // "Pkg.Msg".
  virtual std::string_view protoFullName() const = 0;
  // Hands each set field, in ascending number order, to `visitor`, then the unrecognised
  // fields. False when the visitor stopped the walk.
  virtual bool traverse(FieldVisitor& visitor) const = 0;
  // False when `other` is of another message type.
  virtual bool isEqualTo(const Message& other) const = 0;
  // The qualified type name alone; never field contents.
  virtual std::string debugDescription() const = 0;

  // Runs the walk with a hashing visitor.
  std::size_t hashValue() const;

  // The store of unrecognised fields: tag and value of each, as they stood in the input.
  const Bytes& unknownFields() const { return unknownFields_; }
  void setUnknownFields(Bytes bytes) { unknownFields_ = std::move(bytes); }

 protected:
  Message() = default;
  Message(const Message&) = default;
  Message(Message&&) noexcept = default;
  Message& operator=(const Message&) = default;
  Message& operator=(Message&&) noexcept = default;

  Bytes unknownFields_;
};

// The result of a top-level decoding: the value, or nothing and the first error.
template <class M>
struct Decoded {
  std::optional<M> value;
  DecodeStatus status;

  bool ok() const { return value.has_value(); }
  explicit operator bool() const { return ok(); }
};

}  // namespace platform::protobuf

template <class M>
requires std::derived_from<M, platform::protobuf::Message>
struct std::hash<M> {
  std::size_t operator()(const M& message) const { return message.hashValue(); }
};
