#pragma once

#include <optional>
#include <string>

#include "OrvuFramework/Models/Meta.hpp"

namespace orvu {

// One row of the settings sheet.
struct CollapseInSettingsItem {
  Meta_CollapseSettings option;
  std::optional<std::string> currentValue;
};

}  // namespace orvu
