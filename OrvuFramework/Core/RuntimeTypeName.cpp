#include "OrvuFramework/Core/RuntimeTypeName.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace orvu {

std::string unqualifiedTypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // Drop template arguments, then every enclosing scope.
  if (auto angle = name.find('<'); angle != std::string::npos) name.erase(angle);
  if (auto scope = name.rfind("::"); scope != std::string::npos) name.erase(0, scope + 2);
  return name;
}

}  // namespace orvu
