/*
 * Checks that className yields the last part of a dotted class name, both from a type and from a
 * plain string, next to the platform functions that give the full name and the module.
 */
#include "OrvuFramework/UIPlayer/Utils/ClassName.hpp"

#include <gtest/gtest.h>

#include "Platform/Foundation/ClassName.hpp"

// Declared outside any namespace to get a name without a module.
struct TopLevelView {};

namespace orvu {
struct ModuleView {};
namespace inner {
struct NestedView {};
}  // namespace inner

namespace {

TEST(ClassName, DropsTheModuleAndKeepsANameWithoutOne) {
  struct Case {
    const std::type_info& type;
    const char* platformName;
    const char* module;
    const char* name;
  };
  // For NestedView the module is the first part and the name the last; "inner" shows up in
  // neither.
  const Case cases[] = {
      {typeid(TopLevelView), "TopLevelView", "", "TopLevelView"},
      {typeid(ModuleView), "orvu.ModuleView", "orvu", "ModuleView"},
      {typeid(inner::NestedView), "orvu.inner.NestedView", "orvu", "NestedView"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::NSStringFromClass(c.type), c.platformName);
    EXPECT_EQ(platform::moduleOfClass(c.type), c.module) << c.platformName;
    EXPECT_EQ(className(c.type), c.name) << c.platformName;
  }
  EXPECT_EQ(className<ModuleView>(), "ModuleView");
}

TEST(ClassName, SplitsAPlatformNameAtItsLastDot) {
  // Without a dot the whole text is the name; with nothing after the last dot, as in "Trailing.",
  // the name is empty.
  const std::pair<const char*, const char*> cases[] = {
      {"orvu.PlayerControlsView", "PlayerControlsView"},
      {"PlayerControlsView", "PlayerControlsView"},
      {"A.B.C", "C"},
      {"", ""},
      {"Trailing.", ""},
  };
  for (const auto& [platformName, name] : cases) EXPECT_EQ(className(platformName), name);
}

}  // namespace
}  // namespace orvu
