#include "OrvuFramework/Core/RuntimeTypeName.hpp"

#include "Platform/Foundation/ClassName.hpp"

namespace orvu {

std::string unqualifiedTypeName(const std::type_info& type) {
  std::string name = platform::NSStringFromClass(type);
  // Drop template arguments, then every enclosing scope.
  if (auto angle = name.find('<'); angle != std::string::npos) name.erase(angle);
  if (auto scope = name.rfind('.'); scope != std::string::npos) name.erase(0, scope + 1);
  return name;
}

}  // namespace orvu
