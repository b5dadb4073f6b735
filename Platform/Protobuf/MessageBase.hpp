#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Platform/Protobuf/Field.hpp"
#include "Platform/Protobuf/Message.hpp"
#include "Platform/Protobuf/MessageField.hpp"
#include "Platform/Protobuf/NameTable.hpp"
#include "Platform/Protobuf/OptionalField.hpp"
#include "Platform/Protobuf/SharedStorage.hpp"

namespace platform::protobuf {

class WireReader;

template <class D>
inline constexpr auto kFullNameChars = [] {
  std::array<char, D::kTypeName.size()> name{};
  bool replaced = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = D::kTypeName[i];
    name[i] = (c == '_' && !replaced) ? (replaced = true, '.') : c;
  }
  return name;
}();

// The operations of a generated message type `D`, driven by its field table. `D` declares
// `static constexpr std::string_view kTypeName` ("Pkg_Msg") and, on the type that holds the
// fields, `static constexpr auto fieldTable()` returning a tuple of Field entries in ascending
// number order. `Module` names the module for the debug text in its
// `static constexpr std::string_view name`. The operations are defined in MessageEngine.hpp; a
// package's source file instantiates them once per type. `Module` is a type, not the address of a
// character array: g++ and clang++ mangle such an address differently, and a host built with
// either compiler must name the instantiations that the library holds.
template <class D, class Module>
class MessageBase : public Message {
 public:
  // "Pkg.Msg": the type name with its first '_' made a full stop.
  static constexpr std::string_view fullName() {
    return {kFullNameChars<D>.data(), kFullNameChars<D>.size()};
  }
  static const NameTable& nameTable();
  // Never destroyed: decoding on other threads may read it until exit.
  static const D& defaultInstance() {
    static const D* instance = new D;
    return *instance;
  }

  // Decodes a whole buffer into a new value: depth limit 100, unrecognised fields kept.
  // All or nothing: on failure there is no value, only the first error.
  static Decoded<D> decode(std::span<const std::uint8_t> bytes);
  // Merges a whole buffer into this value; on failure the value stays as it was.
  DecodeStatus mergeFrom(std::span<const std::uint8_t> bytes);
  // Merges the fields of the reader's current message (used for nested messages).
  bool mergeFromReader(WireReader& reader);

  std::string_view protoFullName() const override { return fullName(); }
  bool traverse(FieldVisitor& visitor) const override;
  bool isEqualTo(const Message& other) const override;
  std::string debugDescription() const override;

  friend bool operator==(const D& a, const D& b) { return MessageBase::equals(a, b); }

 private:
  static bool equals(const D& a, const D& b);
};

// A message that holds its fields in the value itself.
template <class D, class Module>
class PlainMessage : public MessageBase<D, Module> {
 public:
  static const D& fieldHolder(const D& message) { return message; }
  static D& mutableFieldHolder(D& message) { return message; }
  static bool sharesStorage(const D&, const D&) { return false; }
};

// A message that keeps its fields (the struct `F`) in copy-on-write shared storage; the
// store of unrecognised fields stays in the value. Read with `->`, write through mut().
template <class D, class F, class Module>
class SharedMessage : public MessageBase<D, Module> {
 public:
  using Fields = F;

  const F& operator*() const { return storage_.get(); }
  const F* operator->() const { return &storage_.get(); }
  // Gives the value a storage object of its own first when it shares one.
  F& mut() { return storage_.mut(); }
  bool sharesStorageWith(const SharedMessage& other) const {
    return storage_.sharesWith(other.storage_);
  }

  static const F& fieldHolder(const D& message) { return message.storage_.get(); }
  static F& mutableFieldHolder(D& message) { return message.storage_.mut(); }
  static bool sharesStorage(const D& a, const D& b) { return a.storage_.sharesWith(b.storage_); }

 private:
  SharedStorage<F> storage_;
};

}  // namespace platform::protobuf
