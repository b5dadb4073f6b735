/*
 * Fills, clears and builds the rows of the option sheets. Each configure overload writes the
 * title, the secondary text, the accessory and the icon, so nothing of the row shown before
 * survives in a reused cell; clear resets the same four when the cell is woken or reused. The nib
 * builder creates the subviews and constraints and connects the outlets that these methods lock
 * before use. tintAccessoryImages works separately, on a cell that is already configured.
 */
#include "OrvuFramework/UIPlayer/SelectableOptionCell.hpp"

#include <vector>

#include "OrvuFramework/Core/Utilities.hpp"
#include "OrvuFramework/UIPlayer/SelectableSecondaryOptionObject.hpp"
#include "OrvuFramework/UIPlayer/SettingsRowDisplayable.hpp"
#include "Platform/UIKit/NSLayoutConstraint.hpp"
#include "Platform/UIKit/UIButton.hpp"
#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIImage.hpp"
#include "Platform/UIKit/UIImageView.hpp"
#include "Platform/UIKit/UILabel.hpp"
#include "Platform/UIKit/UINib.hpp"

namespace orvu {

using Accessory = platform::UITableViewCell::AccessoryType;

void SelectableOptionCell::configure(const SelectableOptionObject& with) {
  if (auto title = titleLabel.lock()) title->setText(with.optionTitle());
  // This kind of row has no second text, so a time or value left from another configure is
  // removed.
  if (auto secondary = secondaryLabel.lock()) secondary->setText(std::nullopt);
  setAccessoryType(with.isSelected() ? Accessory::checkmark : Accessory::none);
  setIcon(nullptr);
}

void SelectableOptionCell::configure(const SelectableSecondaryOptionObject& withSecondary) {
  if (auto title = titleLabel.lock()) title->setText(withSecondary.optionTitle());
  if (auto secondary = secondaryLabel.lock()) {
    secondary->setText(timeText(withSecondary.secondaryTime(), false));
  }
  setAccessoryType(Accessory::disclosureIndicator);
  setIcon(nullptr);
}

void SelectableOptionCell::configure(const SettingsRowDisplayable& withSettingsRow) {
  if (auto title = titleLabel.lock()) title->setText(withSettingsRow.title());
  if (auto secondary = secondaryLabel.lock()) secondary->setText(withSettingsRow.detailText());
  setAccessoryType(withSettingsRow.accessoryType());
  setIcon(withSettingsRow.icon());
}

// The icon is collapsed as well as hidden, since a hidden view still takes part in layout. With an
// icon the title starts at 16 + 24 + 12 = 52 from the cell's leading edge; without one, at 16 + 0
// + 0 = 16.
void SelectableOptionCell::setIcon(std::shared_ptr<platform::UIImage> icon) {
  auto view = iconImageView.lock();
  if (!view) return;
  // Read before the move below, after which `icon` can no longer tell whether there was an image.
  const bool shown = icon != nullptr;
  view->setImage(std::move(icon));
  view->setHidden(!shown);
  if (auto width = iconWidthConstraint.lock()) width->setConstant(shown ? 24 : 0);
  if (auto leading = titleLeadingConstraint.lock()) leading->setConstant(shown ? 12 : 0);
}

void SelectableOptionCell::clear() {
  if (auto title = titleLabel.lock()) title->setText(std::nullopt);
  if (auto secondary = secondaryLabel.lock()) secondary->setText(std::nullopt);
  setAccessoryType(Accessory::none);
  setIcon(nullptr);
}

void SelectableOptionCell::awakeFromNib() {
  UITableViewCell::awakeFromNib();
  // Gives a fresh cell the same blank state that prepareForReuse gives a recycled one.
  clear();
  auto background = std::make_shared<platform::UIView>();
  background->setBackgroundColor(platform::UIColor::sheetSelectedBackground());
  setSelectedBackgroundView(background);
}

void SelectableOptionCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  clear();
}

void registerSelectableOptionCellNib(const std::shared_ptr<platform::Bundle>& bundle) {
  // The builder makes a new cell with its own subviews and constraints each time it runs, so no
  // two cells share an outlet.
  platform::UINib::registerNib("SelectableOptionCell", bundle, [](platform::NSObject*) {
    using platform::CGRect;
    using Attribute = platform::NSLayoutConstraint::Attribute;
    using Relation = platform::NSLayoutConstraint::Relation;
    auto cell = std::make_shared<SelectableOptionCell>(CGRect{{0, 0}, {358, 44}});
    auto icon = std::make_shared<platform::UIImageView>(CGRect{{16, 10}, {24, 24}});
    auto title = std::make_shared<platform::UILabel>(CGRect{{52, 0}, {200, 44}});
    auto secondary = std::make_shared<platform::UILabel>(CGRect{{260, 0}, {70, 44}});
    title->setTextColor(platform::UIColor(1, 1, 1, 1));
    secondary->setTextColor(platform::UIColor(1, 1, 1, 0.6));
    for (const auto& view : std::vector<std::shared_ptr<platform::UIView>>{icon, title, secondary})
      cell->addSubview(view);
    // The width of 24 here and the gap of 12 below are the values setIcon restores when an icon is
    // shown; change them in both places.
    auto width = platform::NSLayoutConstraint::make(icon, Attribute::width, Relation::equal,
                                                    nullptr, Attribute::notAnAttribute, 1, 24);
    auto leading = platform::NSLayoutConstraint::make(title, Attribute::leading, Relation::equal,
                                                      icon, Attribute::trailing, 1, 12);
    platform::NSLayoutConstraint::activate(
        {platform::NSLayoutConstraint::make(icon, Attribute::leading, Relation::equal, cell,
                                            Attribute::leading, 1, 16),
         width, leading,
         platform::NSLayoutConstraint::make(secondary, Attribute::trailing, Relation::equal, cell,
                                            Attribute::trailing, 1, -16)});
    // The outlets are weak: the views live on as subviews of the cell, not through these
    // assignments.
    cell->titleLabel = title;
    cell->secondaryLabel = secondary;
    cell->iconImageView = icon;
    cell->iconWidthConstraint = width;
    cell->titleLeadingConstraint = leading;
    return std::vector<std::shared_ptr<platform::NSObject>>{cell};
  });
}

void tintAccessoryImages(const std::shared_ptr<platform::UITableViewCell>& cell) {
  // Used as a filter only; the cast result is not needed, as the rest works on any table cell.
  if (!std::dynamic_pointer_cast<SelectableOptionCell>(cell)) return;
  for (const auto& subview : cell->subviews()) {
    auto button = std::dynamic_pointer_cast<platform::UIButton>(subview);
    // Subviews that are not buttons, and buttons without a background image, both end up with null
    // here and are skipped.
    auto image = button ? button->backgroundImage(platform::UIControlStateNormal) : nullptr;
    if (!image) continue;
    // A template image is drawn in the tint colour instead of its own colours, so the tint set
    // below has no effect on the image without this step.
    auto tinted = image->withRenderingMode(platform::UIImage::RenderingMode::alwaysTemplate);
    button->setBackgroundImage(tinted, platform::UIControlStateNormal);
    button->setImage(tinted, platform::UIControlStateNormal);
    button->setTintColor(platform::UIColor::sheetAccessoryTint());
  }
}

}  // namespace orvu
