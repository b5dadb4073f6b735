#pragma once

// What the three message packages (Meta, Tallyo, Manifest) share: the runtime's names and
// the module name that their debug texts carry.

#include <string_view>

#include "Platform/Protobuf/Enum.hpp"
#include "Platform/Protobuf/MessageBase.hpp"

namespace orvu {

namespace pb = platform::protobuf;

// The module of the three packages' messages.
struct ModuleTag {
  static constexpr std::string_view name = "OrvuFramework";
};

template <class D>
using PlainModel = pb::PlainMessage<D, ModuleTag>;

template <class D, class F>
using SharedModel = pb::SharedMessage<D, F, ModuleTag>;

}  // namespace orvu
