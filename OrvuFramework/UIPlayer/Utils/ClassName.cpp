/*
 * Turns a type into the platform's name for it, then keeps only what follows the last dot.
 */
#include "OrvuFramework/UIPlayer/Utils/ClassName.hpp"

#include "Platform/Foundation/ClassName.hpp"

namespace orvu {

std::string className(std::string_view platformName) {
  auto dot = platformName.rfind('.');
  return std::string(dot == std::string_view::npos ? platformName : platformName.substr(dot + 1));
}

std::string className(const std::type_info& type) {
  return className(platform::NSStringFromClass(type));
}

}  // namespace orvu
