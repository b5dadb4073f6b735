/*
 * Turns a type's runtime name into a dotted class name and cuts the module from its front.
 */
#include "Platform/Foundation/ClassName.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace platform {

std::string NSStringFromClass(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  // Falls back to the mangled name if demangling fails; the view borrows from `demangled`.
  const std::string_view name = status == 0 && demangled ? demangled.get() : type.name();
  std::string dotted;
  dotted.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    // "a::B" becomes "a.B"; the second colon is skipped.
    if (name.substr(i, 2) == "::") {
      dotted += '.';
      ++i;
    } else {
      dotted += name[i];
    }
  }
  return dotted;
}

std::string moduleOfClass(const std::type_info& type) {
  std::string name = NSStringFromClass(type);
  // A dot inside template arguments names no module of this class.
  auto dot = name.find('.');
  // "Box<a.B>" yields no module.
  if (dot == std::string::npos || name.find('<') < dot) return {};
  return name.substr(0, dot);
}

}  // namespace platform
