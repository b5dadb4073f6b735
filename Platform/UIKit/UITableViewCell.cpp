#include "Platform/UIKit/UITableViewCell.hpp"

#include "Platform/UIKit/MainThreadChecker.hpp"

namespace platform {

void UITableViewCell::setAccessoryType(AccessoryType type) {
  MainThreadChecker::check("UITableViewCell.accessoryType");
  accessoryType_ = type;
}

void UITableViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> view) {
  MainThreadChecker::check("UITableViewCell.selectedBackgroundView");
  selectedBackgroundView_ = std::move(view);
}

}  // namespace platform
