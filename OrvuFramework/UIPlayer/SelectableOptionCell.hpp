#pragma once

#include <memory>

#include "Platform/UIKit/UITableViewCell.hpp"

namespace platform {
class Bundle;
class NSLayoutConstraint;
class UIImage;
class UIImageView;
class UILabel;
}  // namespace platform

namespace orvu {

class SelectableOptionObject;
class SelectableSecondaryOptionObject;
class SettingsRowDisplayable;

// One row of an option sheet: a title, an optional time beside it, an
// optional icon and a checkmark or a disclosure chevron. Made from its nib
// "SelectableOptionCell"; each outlet may be left unconnected.
// Threading: main queue only.
class SelectableOptionCell : public platform::UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;

  std::weak_ptr<platform::UILabel> titleLabel;
  std::weak_ptr<platform::UILabel> secondaryLabel;
  std::weak_ptr<platform::UIImageView> iconImageView;
  std::weak_ptr<platform::NSLayoutConstraint> iconWidthConstraint;
  std::weak_ptr<platform::NSLayoutConstraint> titleLeadingConstraint;

  // The row's title and, when it is marked, a checkmark; no icon.
  virtual void configure(const SelectableOptionObject& with);
  // The row's title, its time (hours only from one hour on) and a chevron;
  // no icon.
  void configure(const SelectableSecondaryOptionObject& withSecondary);
  // A settings row: its title, its value (none clears it), its accessory and
  // its icon.
  void configure(const SettingsRowDisplayable& withSettingsRow);
  // Shows `icon` (none hides the icon) and makes room for it; changes
  // nothing without the icon outlet.
  virtual void setIcon(std::shared_ptr<platform::UIImage> icon);

  void awakeFromNib() override;
  void prepareForReuse() override;

 private:
  // Both texts, the accessory and the icon cleared.
  void clear();
};

// Registers the nib "SelectableOptionCell" in `bundle`: the cell with its
// two labels, the icon and the icon's two constraints, all connected.
void registerSelectableOptionCellNib(const std::shared_ptr<platform::Bundle>& bundle);

// An option cell about to show: its buttons' background images become
// template images in the sheets' accessory tint. Other cells stay as they are.
void tintAccessoryImages(const std::shared_ptr<platform::UITableViewCell>& cell);

}  // namespace orvu
