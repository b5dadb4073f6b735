#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

namespace orvu {

// A class's name without its module: the last "."-separated piece of the
// platform's name ("orvu.PlayerControlsView" gives "PlayerControlsView"); a
// name without "." is whole. Nibs and cell identifiers are named after it.
std::string className(std::string_view platformName);
std::string className(const std::type_info& type);

template <typename T>
std::string className() {
  return className(typeid(T));
}

}  // namespace orvu
