/*
 * Stores a cell's settings and keeps its chevron button in step with the accessory type: the
 * button exists as a subview exactly while the type set is the disclosure indicator.
 */
#include "Platform/UIKit/UITableViewCell.hpp"

#include "Platform/UIKit/MainThreadChecker.hpp"
#include "Platform/UIKit/UIButton.hpp"
#include "Platform/UIKit/UIImage.hpp"

namespace platform {

void UITableViewCell::setAccessoryType(AccessoryType type) {
  MainThreadChecker::check("UITableViewCell.accessoryType");
  accessoryType_ = type;
  const bool disclosure = type == AccessoryType::disclosureIndicator;
  // Setting the indicator twice adds no second button, and changing between two other types
  // touches no subview. Those types are only recorded.
  if (disclosure && !accessoryButton_) {
    auto button = std::make_shared<UIButton>(CGRect{{0, 0}, {8, 13}});
    button->setBackgroundImage(
        std::make_shared<UIImage>(UIImage::Origin::systemSymbol, "chevron.forward", CGSize{8, 13}),
        UIControlStateNormal);
    addSubview(button);
    accessoryButton_ = button;
  } else if (!disclosure && accessoryButton_) {
    accessoryButton_->removeFromSuperview();
    accessoryButton_.reset();
  }
}

void UITableViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> view) {
  MainThreadChecker::check("UITableViewCell.selectedBackgroundView");
  selectedBackgroundView_ = std::move(view);
}

}  // namespace platform
