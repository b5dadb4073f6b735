#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/UITableViewCell.hpp"

namespace platform {
class UIImage;
}  // namespace platform

namespace orvu {

// What a row of the settings sheet shows: an icon, a title, a value on the
// right and an accessory.
// Threading: main queue only.
class SettingsRowDisplayable {
 public:
  virtual ~SettingsRowDisplayable() = default;
  virtual std::string title() const = 0;
  // None leaves the value area empty.
  virtual std::optional<std::string> detailText() const = 0;
  // None: no icon, the title flush left.
  virtual std::shared_ptr<platform::UIImage> icon() const = 0;
  virtual platform::UITableViewCell::AccessoryType accessoryType() const = 0;
};

}  // namespace orvu
