#pragma once

#include <optional>
#include <string>

#include "OrvuFramework/Models/Meta.hpp"

namespace orvu {

// One entry of the settings sheet: the setting and the value it has now.
struct CollapseInSettingsItem {
  Meta_CollapseSettings option;
  // Shown on the right of the row; none shows nothing.
  std::optional<std::string> currentValue;
};

}  // namespace orvu
