#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Platform/Protobuf/Bytes.hpp"

namespace platform::protobuf {

class Message;

// The numbers of a repeated enum field, read as int32 (an open enum carries any number).
class EnumListView {
 public:
  template <class E>
  requires std::is_enum_v<E> &&
      (sizeof(E) == sizeof(std::int32_t)) explicit EnumListView(const std::vector<E>& list)
      : data_(reinterpret_cast<const unsigned char*>(list.data())), size_(list.size()) {}

  std::size_t size() const { return size_; }
  std::int32_t operator[](std::size_t i) const {
    std::int32_t number;
    std::memcpy(&number, data_ + i * sizeof(number), sizeof(number));
    return number;
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
};

// The elements of a repeated message field, seen through the message interface.
class MessageListView {
 public:
  template <class M>
  explicit MessageListView(const std::vector<M>& list)
      : data_(list.data()),
        size_(list.size()),
        at_([](const void* data, std::size_t i) -> const Message& {
          return static_cast<const M*>(data)[i];
        }) {}

  std::size_t size() const { return size_; }
  const Message& operator[](std::size_t i) const { return at_(data_, i); }

 private:
  const void* data_;
  std::size_t size_;
  const Message& (*at_)(const void*, std::size_t);
};

// Receives the set fields of a message in ascending number order, then its unrecognised
// fields. Returning false stops the walk (the visitor's way of reporting an error).
// Numeric and enum lists come as one packed entry; string, bytes and message lists as one
// entry holding the list. `hasPresence` tells a proto3 optional field (visited whenever
// present) from one without presence (visited only when its bit pattern is not zero).
class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;

  virtual bool visitBool(std::uint32_t number, bool value) = 0;
  virtual bool visitUInt32(std::uint32_t number, std::uint32_t value) = 0;
  virtual bool visitInt32(std::uint32_t number, std::int32_t value) = 0;
  virtual bool visitFloat(std::uint32_t number, float value, bool hasPresence) = 0;
  virtual bool visitDouble(std::uint32_t number, double value, bool hasPresence) = 0;
  virtual bool visitString(std::uint32_t number, std::string_view value) = 0;
  virtual bool visitBytes(std::uint32_t number, std::span<const std::uint8_t> value) = 0;
  virtual bool visitEnum(std::uint32_t number, std::int32_t value) = 0;
  virtual bool visitMessage(std::uint32_t number, const Message& value) = 0;

  virtual bool visitPackedUInt32(std::uint32_t number, std::span<const std::uint32_t> values) = 0;
  virtual bool visitPackedInt32(std::uint32_t number, std::span<const std::int32_t> values) = 0;
  virtual bool visitPackedFloat(std::uint32_t number, std::span<const float> values) = 0;
  virtual bool visitPackedDouble(std::uint32_t number, std::span<const double> values) = 0;
  virtual bool visitPackedEnum(std::uint32_t number, EnumListView values) = 0;
  virtual bool visitStrings(std::uint32_t number, std::span<const std::string> values) = 0;
  virtual bool visitBytesList(std::uint32_t number, std::span<const Bytes> values) = 0;
  virtual bool visitMessages(std::uint32_t number, MessageListView values) = 0;

  virtual bool visitUnknownFields(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace platform::protobuf
