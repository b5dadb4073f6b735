#include "Platform/Foundation/ClassName.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace platform {

std::string NSStringFromClass(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  for (auto scope = name.find("::"); scope != std::string::npos; scope = name.find("::", scope)) {
    name.replace(scope, 2, ".");
    ++scope;
  }
  return name;
}

std::string moduleOfClass(const std::type_info& type) {
  std::string name = NSStringFromClass(type);
  // A dot inside template arguments names no module of this class.
  auto dot = name.find('.');
  if (dot == std::string::npos || name.find('<') < dot) return {};
  return name.substr(0, dot);
}

}  // namespace platform
