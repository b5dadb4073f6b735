#pragma once

#include <string>
#include <typeinfo>

namespace platform {

// The platform's name of a class: its demangled name with every "::" written
// as "." ("orvu.PlayerControlsView"), the module first.
std::string NSStringFromClass(const std::type_info& type);

// The module of a class: its name up to the first "."; empty for a class
// outside any namespace.
std::string moduleOfClass(const std::type_info& type);

}  // namespace platform
