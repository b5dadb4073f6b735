/*
 * Decoding runs from mergeFromReader to decodeFields, which picks a decoder by tag number; that
 * calls decodeMember, which checks the wire type against the member's C++ type and then reads a
 * value, a packed run or a nested message, the last leading back into mergeFromReader. The walk
 * and the comparison expand the same Table in order and stop at the first false. The table belongs
 * to the type that holds the fields, which is the message itself or the struct in its shared
 * storage. Member types are told apart at compile time, so an unsupported one fails to build.
 */
#pragma once

// The one generic engine behind every generated message: decoding, the field walk, equality
// and the name table, all driven by the type's field table. Only the source file of a
// package (and tests with types of their own) include this; it instantiates
// MessageBase<D, Module> once per message type.

#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "Platform/Protobuf/Enum.hpp"
#include "Platform/Protobuf/MessageBase.hpp"
#include "Platform/Protobuf/WireReader.hpp"

namespace platform::protobuf::engine {

// The three traits sort a member by its shape; one that matches none of them is a singular field
// without presence.
template <class T>
struct IsOptionalField : std::false_type {};
template <class T>
struct IsOptionalField<OptionalField<T>> : std::true_type {};

template <class T>
struct IsMessageField : std::false_type {};
template <class T>
struct IsMessageField<MessageField<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
// Bytes is a vector too, but a singular field.
template <>
struct IsVector<Bytes> : std::false_type {};

template <class T>
concept MessageKind = std::derived_from<T, Message>;

// The signed 32-bit base lets a number without an enumerator, such as 99, be stored and read back
// unchanged.
template <class T>
concept EnumKind = std::is_enum_v<T> && std::is_same_v<std::underlying_type_t<T>, std::int32_t>;

template <class T>
concept NumericKind = std::is_same_v<T, bool> || std::is_same_v<T, std::uint32_t> ||
    std::is_same_v<T, std::int32_t> || std::is_same_v<T, float> || std::is_same_v<T, double> ||
    EnumKind<T>;

template <class T>
concept BufferKind = std::is_same_v<T, std::string> || std::is_same_v<T, Bytes>;

// The order of the tests matters: float and double satisfy NumericKind as well, so they must be
// caught before the varint case.
template <class T>
constexpr WireType wireTypeOf() {
  if constexpr (std::is_same_v<T, float>) {
    return WireType::fixed32;
  } else if constexpr (std::is_same_v<T, double>) {
    return WireType::fixed64;
  } else if constexpr (NumericKind<T>) {
    return WireType::varint;
  } else {
    return WireType::lengthDelimited;
  }
}

// ---- decoding -------------------------------------------------------------------------

template <class T>
bool readValue(WireReader& reader, T& out) {
  if constexpr (std::is_same_v<T, float>) {
    std::uint32_t bits = 0;
    if (!reader.readFixed32(bits)) return false;
    out = std::bit_cast<float>(bits);
    return true;
  } else if constexpr (std::is_same_v<T, double>) {
    std::uint64_t bits = 0;
    if (!reader.readFixed64(bits)) return false;
    out = std::bit_cast<double>(bits);
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return reader.readString(out);
  } else if constexpr (std::is_same_v<T, Bytes>) {
    return reader.readBytes(out);
  } else {
    static_assert(NumericKind<T>, "unsupported field kind");
    std::uint64_t raw = 0;
    if (!reader.readVarint(raw)) return false;
    // 32-bit kinds keep the low 32 bits of the varint.
    if constexpr (std::is_same_v<T, bool>) {
      // All 64 bits count here: 0x100000000 is true although its low 32 bits are zero.
      out = raw != 0;
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
      out = static_cast<std::uint32_t>(raw);
    } else {
      // A negative int32 arrives sign-extended to 64 bits: -1 is 0xFFFFFFFFFFFFFFFF, is cut to
      // 0xFFFFFFFF and becomes -1 again. No zigzag decoding takes place. Enums take the same path
      // and keep unlisted numbers.
      out = static_cast<T>(static_cast<std::int32_t>(static_cast<std::uint32_t>(raw)));
    }
    return true;
  }
}

// Merges into the message as it stands, so a singular message field that occurs twice in the input
// combines both occurrences. Once beginNested has succeeded, endNested runs whether or not the
// merge worked, with the same savedEnd and flag.
template <class M>
bool readMessage(WireReader& reader, M& message) {
  const std::uint8_t* savedEnd = nullptr;
  if (!reader.beginNested(savedEnd, true)) return false;
  const bool ok = message.mergeFromReader(reader);
  reader.endNested(savedEnd, true);
  return ok;
}

// Appends to the list without clearing it, so a field split over several packed runs, or mixed
// with single elements, collects them all in input order.
template <class V>
bool readPacked(WireReader& reader, std::vector<V>& out) {
  const std::uint8_t* savedEnd = nullptr;
  if (!reader.beginNested(savedEnd, false)) return false;
  bool ok = true;
  if constexpr (wireTypeOf<V>() != WireType::varint) {
    // A run of fixed-width values must hold whole elements: 12 bytes give three floats, while 10
    // bytes fail before any element is added.
    if (reader.remaining() % sizeof(V) != 0) {
      ok = reader.fail(DecodeError::malformedLength);
    } else {
      while (ok && !reader.atEnd()) {
        V value;
        ok = readValue(reader, value);
        if (ok) out.push_back(value);
      }
    }
  } else {
    // Varints differ in width, so the length cannot be checked beforehand; elements read before a
    // failure stay in the list.
    while (ok && !reader.atEnd()) {
      V value;
      ok = readValue(reader, value);
      if (ok) out.push_back(value);
    }
  }
  reader.endNested(savedEnd, false);
  return ok;
}

// Applies one occurrence of a field: a singular value replaces the earlier one, a message merges
// and a list grows. A known number with an unexpected wire type fails the decoding instead of
// going to the unrecognised fields.
template <class T>
bool decodeMember(WireReader& reader, const Tag& tag, T& member) {
  if constexpr (IsOptionalField<T>::value) {
    using V = typename T::value_type;
    if (tag.type != wireTypeOf<V>()) return reader.fail(DecodeError::wrongWireType);
    return readValue(reader, member.mut());
  } else if constexpr (IsMessageField<T>::value) {
    if (tag.type != WireType::lengthDelimited) return reader.fail(DecodeError::wrongWireType);
    return readMessage(reader, member.mut());
  } else if constexpr (IsVector<T>::value) {
    using V = typename T::value_type;
    if constexpr (MessageKind<V>) {
      if (tag.type != WireType::lengthDelimited) return reader.fail(DecodeError::wrongWireType);
      // The element is added first and then filled in place, so a failed read leaves an incomplete
      // last element. decode and mergeFrom drop it together with their working value.
      return readMessage(reader, member.emplace_back());
    } else if constexpr (BufferKind<V>) {
      if (tag.type != WireType::lengthDelimited) return reader.fail(DecodeError::wrongWireType);
      return readValue(reader, member.emplace_back());
    } else {
      // A vector<bool> is not an array of bool, so it could not be passed on as a span, and
      // FieldVisitor has no packed call for it.
      static_assert(NumericKind<V> && !std::is_same_v<V, bool>, "unsupported repeated kind");
      // Both encodings are accepted whatever the schema says: one element per tag, or a
      // length-delimited packed run. They cannot be confused, as no numeric kind is itself
      // length-delimited.
      if (tag.type == wireTypeOf<V>()) {
        V value;
        if (!readValue(reader, value)) return false;
        member.push_back(value);
        return true;
      }
      if (tag.type != WireType::lengthDelimited) return reader.fail(DecodeError::wrongWireType);
      return readPacked(reader, member);
    }
  } else {
    static_assert(NumericKind<T> || BufferKind<T>, "unsupported field kind");
    if (tag.type != wireTypeOf<T>()) return reader.fail(DecodeError::wrongWireType);
    return readValue(reader, member);
  }
}

// The compile-time view of a field table: per-number decoders, checked order.
template <class H>
struct Table {
  static constexpr auto fields = H::fieldTable();
  using Tuple = std::remove_cv_t<decltype(fields)>;
  static constexpr std::size_t count = std::tuple_size_v<Tuple>;

  template <std::size_t I>
  using FieldAt = std::tuple_element_t<I, Tuple>;

  // Stays 0 for a table without fields, which leaves decoders with a single null slot.
  static constexpr std::uint32_t maxNumber = [] {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      std::uint32_t max = 0;
      ((max = FieldAt<I>::number > max ? FieldAt<I>::number : max), ...);
      return max;
    }
    (std::make_index_sequence<count>{});
  }();

  // Starting from 0 and asking for strictly greater numbers rejects field number 0 and duplicates
  // too: 1, 3, 3 fails at the third entry. walkFields relies on this order for its ascending
  // visits.
  static constexpr bool ascending = [] {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      std::uint32_t previous = 0;
      bool ok = true;
      ((ok = ok && FieldAt<I>::number > previous, previous = FieldAt<I>::number), ...);
      return ok;
    }
    (std::make_index_sequence<count>{});
  }();
  static_assert(ascending, "a field table must list its numbers in ascending order");

  using Decoder = bool (*)(H&, WireReader&, const Tag&);

  // Gives each field a plain function of one signature, so that members of different types can
  // share one array of pointers.
  template <std::size_t I>
  static bool decodeAt(H& holder, WireReader& reader, const Tag& tag) {
    return decodeMember(reader, tag, holder.*(FieldAt<I>::member));
  }

  // Indexed directly by field number: fields 1, 2 and 5 need six slots, with 0, 3 and 4 null. The
  // size follows the highest number, not the count, so one very high number makes the whole array
  // large.
  static constexpr std::array<Decoder, maxNumber + 1> decoders = [] {
    std::array<Decoder, maxNumber + 1> table{};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((table[FieldAt<I>::number] = &decodeAt<I>), ...);
    }
    (std::make_index_sequence<count>{});
    return table;
  }();
};

template <class H>
bool decodeFields(H& holder, WireReader& reader, Bytes& unknown) {
  using T = Table<H>;
  Tag tag;
  while (reader.nextTag(tag)) {
    // The range check must come before the lookup. With fields 1, 2 and 5, tag 9 fails this check
    // and tag 4 finds a null slot; both go on to skipUnknown.
    if (tag.number <= T::maxNumber) {
      if (const auto decode = T::decoders[tag.number]) {
        if (!decode(holder, reader, tag)) return false;
        continue;
      }
    }
    if (!reader.skipUnknown(tag, unknown)) return false;
  }
  // The loop also ends when a tag cannot be read, so the reader's state decides between a finished
  // message and an error.
  return reader.ok();
}

// ---- the field walk -------------------------------------------------------------------

template <class T>
bool visitValue(FieldVisitor& visitor, std::uint32_t number, const T& value, bool hasPresence) {
  if constexpr (std::is_same_v<T, bool>) {
    return visitor.visitBool(number, value);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return visitor.visitUInt32(number, value);
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return visitor.visitInt32(number, value);
  } else if constexpr (std::is_same_v<T, float>) {
    // Only the floating-point calls pass hasPresence on: a visitor may need to tell a -0 that
    // merely passed isSet from a zero in a present optional field.
    return visitor.visitFloat(number, value, hasPresence);
  } else if constexpr (std::is_same_v<T, double>) {
    return visitor.visitDouble(number, value, hasPresence);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return visitor.visitString(number, value);
  } else if constexpr (std::is_same_v<T, Bytes>) {
    return visitor.visitBytes(number, value);
  } else {
    static_assert(EnumKind<T>);
    return visitor.visitEnum(number, static_cast<std::int32_t>(value));
  }
}

// Whether a field without presence differs from its default (floats by bit pattern).
template <class T>
bool isSet(const T& value) {
  if constexpr (std::is_same_v<T, float>) {
    // -0.0f has its sign bit set and so counts as set, although it equals 0.0f; comparing by value
    // would hide it from visitors.
    return std::bit_cast<std::uint32_t>(value) != 0;
  } else if constexpr (std::is_same_v<T, double>) {
    return std::bit_cast<std::uint64_t>(value) != 0;
  } else if constexpr (BufferKind<T>) {
    return !value.empty();
  } else if constexpr (EnumKind<T>) {
    return static_cast<std::int32_t>(value) != 0;
  } else {
    return value != T{};
  }
}

// A field with nothing to visit yields true, because false is reserved for a visitor that wants to
// stop. An optional field holding 0 is still visited, while a plain field holding 0 is not.
template <class T>
bool walkMember(FieldVisitor& visitor, std::uint32_t number, const T& member) {
  if constexpr (IsOptionalField<T>::value) {
    return !member.has() || visitValue(visitor, number, member.get(), true);
  } else if constexpr (IsMessageField<T>::value) {
    return !member.has() || visitor.visitMessage(number, member.get());
  } else if constexpr (IsVector<T>::value) {
    using V = typename T::value_type;
    // An empty list counts as unset, so visitors never receive a list of zero elements from this
    // walk.
    if (member.empty()) return true;
    if constexpr (MessageKind<V>) {
      return visitor.visitMessages(number, MessageListView(member));
    } else if constexpr (std::is_same_v<V, std::string>) {
      return visitor.visitStrings(number, member);
    } else if constexpr (std::is_same_v<V, Bytes>) {
      return visitor.visitBytesList(number, member);
    } else if constexpr (std::is_same_v<V, std::uint32_t>) {
      return visitor.visitPackedUInt32(number, member);
    } else if constexpr (std::is_same_v<V, std::int32_t>) {
      return visitor.visitPackedInt32(number, member);
    } else if constexpr (std::is_same_v<V, float>) {
      return visitor.visitPackedFloat(number, member);
    } else if constexpr (std::is_same_v<V, double>) {
      return visitor.visitPackedDouble(number, member);
    } else {
      static_assert(EnumKind<V>);
      return visitor.visitPackedEnum(number, EnumListView(member));
    }
  } else {
    return !isSet(member) || visitValue(visitor, number, member, false);
  }
}

template <class H>
bool walkFields(const H& holder, FieldVisitor& visitor) {
  using T = Table<H>;
  // The fold over && runs left to right in table order and makes no further calls after the first
  // false. An empty table gives true.
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (walkMember(visitor, T::template FieldAt<I>::number,
                       holder.*(T::template FieldAt<I>::member)) &&
            ...);
  }
  (std::make_index_sequence<T::count>{});
}

// Numbers compare with == (NaN unequal to itself, -0 equal to +0); optional and message
// fields by presence first; lists element by element.
template <class H>
bool equalFields(const H& a, const H& b) {
  using T = Table<H>;
  // Uses each member type's own ==, so nested messages compare through MessageBase::equals,
  // including their unrecognised fields.
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return ((a.*(T::template FieldAt<I>::member) == b.*(T::template FieldAt<I>::member)) && ...);
  }
  (std::make_index_sequence<T::count>{});
}

template <class H>
NameTable buildNameTable() {
  using T = Table<H>;
  std::array<NameEntry, T::count> entries{};
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((entries[I] = {static_cast<std::int32_t>(T::template FieldAt<I>::number),
                    std::get<I>(T::fields).name}),
     ...);
  }
  (std::make_index_sequence<T::count>{});
  return NameTable(entries);
}

// The type whose members the table lists: D itself for a PlainMessage, F for a SharedMessage. It
// is read from the return type of fieldHolder, so no message is created.
template <class D>
using HolderOf = std::remove_cvref_t<decltype(D::fieldHolder(std::declval<const D&>()))>;

}  // namespace platform::protobuf::engine

namespace platform::protobuf {

template <class D, class Module>
const NameTable& MessageBase<D, Module>::nameTable() {
  // Initialised once even when several threads make the first call together, and never freed, so
  // the reference stays valid during exit.
  static const auto* table = new NameTable(engine::buildNameTable<engine::HolderOf<D>>());
  return *table;
}

// Writes straight into this value, so a failure can leave it partly merged; callers that need all
// or nothing must work on another value, as decode and mergeFrom do. For a SharedMessage,
// mutableFieldHolder detaches shared storage before the first tag is read, even if no known field
// follows.
template <class D, class Module>
bool MessageBase<D, Module>::mergeFromReader(WireReader& reader) {
  D& self = static_cast<D&>(*this);
  return engine::decodeFields(D::mutableFieldHolder(self), reader, self.unknownFields_);
}

template <class D, class Module>
Decoded<D> MessageBase<D, Module>::decode(std::span<const std::uint8_t> bytes) {
  D value;
  WireReader reader(bytes);
  if (value.mergeFromReader(reader)) return {std::move(value), reader.status()};
  return {std::nullopt, reader.status()};
}

template <class D, class Module>
DecodeStatus MessageBase<D, Module>::mergeFrom(std::span<const std::uint8_t> bytes) {
  // The merge runs on a copy that replaces this value only once the whole buffer has been read, so
  // fields decoded before an error never show.
  D merged = static_cast<const D&>(*this);
  WireReader reader(bytes);
  if (merged.mergeFromReader(reader)) static_cast<D&>(*this) = std::move(merged);
  return reader.status();
}

template <class D, class Module>
bool MessageBase<D, Module>::traverse(FieldVisitor& visitor) const {
  // Unrecognised fields come last whatever their numbers, and visitUnknownFields is not called
  // when there are none.
  const D& self = static_cast<const D&>(*this);
  if (!engine::walkFields(D::fieldHolder(self), visitor)) return false;
  return self.unknownFields_.empty() || visitor.visitUnknownFields(self.unknownFields_);
}

template <class D, class Module>
bool MessageBase<D, Module>::equals(const D& a, const D& b) {
  // Values that share one storage object have equal fields without comparing them.
  const bool fieldsEqual =
      D::sharesStorage(a, b) || engine::equalFields(D::fieldHolder(a), D::fieldHolder(b));
  return fieldsEqual && a.unknownFields_ == b.unknownFields_;
}

template <class D, class Module>
bool MessageBase<D, Module>::isEqualTo(const Message& other) const {
  // Compares exact dynamic types, which makes the downcast below valid; a class derived from D
  // counts as another type.
  if (typeid(other) != typeid(D)) return false;
  return equals(static_cast<const D&>(*this), static_cast<const D&>(other));
}

// For the type name Pkg_Msg in a module named Mod this gives "Mod.Pkg_Msg"; the underscore stays,
// unlike in fullName().
template <class D, class Module>
std::string MessageBase<D, Module>::debugDescription() const {
  std::string text(Module::name);
  text += '.';
  text += D::kTypeName;
  return text;
}

}  // namespace platform::protobuf
