#pragma once

#include <cstdint>
#include <string_view>

namespace platform::protobuf {

// One entry of a message's field table: the field number, the member that holds it and its
// proto name. The kind and label follow from the member's type: bool, std::uint32_t,
// std::int32_t, float, double, std::string, Bytes, an open enum or a message for singular
// fields without presence (messages excepted); OptionalField<T> for proto3 `optional`;
// MessageField<M> for a singular message; std::vector<T> for a repeated field.
template <std::uint32_t Number, auto Member>
struct Field {
  static constexpr std::uint32_t number = Number;
  static constexpr auto member = Member;
  std::string_view name;
};

}  // namespace platform::protobuf
