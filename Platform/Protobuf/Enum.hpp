#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "Platform/Protobuf/NameTable.hpp"

namespace platform::protobuf {

// Generated enums are open: an `enum class` with an int32 underlying type holds any number.
// A value without a named case is the case UNRECOGNIZED carrying that number. A type joins
// by declaring, next to itself, `constexpr std::array<EnumCase<E>, N> protoEnumCases(E)`
// listing its named cases in number order (found by argument-dependent lookup).
template <class E>
struct EnumCase {
  E value;
  std::string_view protoName;
};

template <class E>
concept ProtoEnum =
    std::is_enum_v<E> && std::is_same_v<std::underlying_type_t<E>, std::int32_t> && requires {
  protoEnumCases(E{});
};

template <ProtoEnum E>
inline constexpr auto kEnumCases = protoEnumCases(E{});

template <ProtoEnum E>
inline constexpr auto kEnumValues = [] {
  std::array<E, kEnumCases<E>.size()> values{};
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = kEnumCases<E>[i].value;
  return values;
}();

template <ProtoEnum E>
constexpr std::int32_t number(E value) {
  return static_cast<std::int32_t>(value);
}

// Never fails: a number without a named case gives UNRECOGNIZED with that number.
template <ProtoEnum E>
constexpr E fromNumber(std::int32_t number) {
  return static_cast<E>(number);
}

template <ProtoEnum E>
constexpr bool isRecognized(E value) {
  return std::ranges::find(kEnumValues<E>, value) != kEnumValues<E>.end();
}

// The named cases in number order, without UNRECOGNIZED.
template <ProtoEnum E>
constexpr std::span<const E> allCases() {
  return kEnumValues<E>;
}

template <ProtoEnum E>
constexpr std::optional<std::string_view> protoName(E value) {
  for (const auto& c : kEnumCases<E>) {
    if (c.value == value) return c.protoName;
  }
  return std::nullopt;
}

template <ProtoEnum E>
const NameTable& enumNameTable() {
  static const auto* table = [] {
    std::array<NameEntry, kEnumCases<E>.size()> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
      entries[i] = {number(kEnumCases<E>[i].value), kEnumCases<E>[i].protoName};
    }
    return new NameTable(entries);  // never destroyed, like the message tables
  }();
  return *table;
}

}  // namespace platform::protobuf
