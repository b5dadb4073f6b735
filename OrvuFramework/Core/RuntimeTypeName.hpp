#pragma once

#include <string>
#include <typeinfo>

namespace orvu {

// The unqualified name of a dynamic type ("PlayerViewController" for
// orvu::PlayerViewController): the first part of an API-usage key.
std::string unqualifiedTypeName(const std::type_info& type);

}  // namespace orvu
