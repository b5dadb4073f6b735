#pragma once

// What the three message packages (Meta, Tallyo, Manifest) share: the runtime's names and
// the module name that their debug texts carry.

#include "Platform/Protobuf/Enum.hpp"
#include "Platform/Protobuf/MessageBase.hpp"

namespace orvu {

namespace pb = platform::protobuf;

inline constexpr char kModuleName[] = "OrvuFramework";

template <class D>
using PlainModel = pb::PlainMessage<D, kModuleName>;

template <class D, class F>
using SharedModel = pb::SharedMessage<D, F, kModuleName>;

}  // namespace orvu
