#pragma once

#include "OrvuFramework/UIPlayer/CollapseInSettingsItem.hpp"
#include "OrvuFramework/UIPlayer/SettingsRowDisplayable.hpp"

namespace orvu {

// How the settings sheet shows an item: a fixed title and icon per setting
// (an empty title and no icon for a number it does not know), the item's
// value and a disclosure chevron.
// Threading: main queue only.
struct CollapseInSettingsRow : SettingsRowDisplayable {
  explicit CollapseInSettingsRow(CollapseInSettingsItem item) : item(std::move(item)) {}

  CollapseInSettingsItem item;

  std::string title() const override;
  std::optional<std::string> detailText() const override { return item.currentValue; }
  // An image of the library's bundle, else a system symbol of that name
  // (13 and later), else none; quality has the overlay's HQ badge.
  std::shared_ptr<platform::UIImage> icon() const override;
  platform::UITableViewCell::AccessoryType accessoryType() const override {
    return platform::UITableViewCell::AccessoryType::disclosureIndicator;
  }
};

}  // namespace orvu
