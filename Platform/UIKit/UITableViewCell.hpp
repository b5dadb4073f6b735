#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/UIView.hpp"

namespace platform {

// A row of a table view.
// Threading: main thread only.
class UITableViewCell : public UIView {
 public:
  // The platform's raw values.
  enum class AccessoryType {
    none = 0,
    disclosureIndicator = 1,
    detailDisclosureButton = 2,
    checkmark = 3
  };

  using UIView::UIView;

  // Set by the table view that dequeued the cell.
  const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }

  // The disclosure indicator is drawn by a button subview of the cell whose
  // background image (for the normal state) is the chevron.
  AccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(AccessoryType type);
  std::shared_ptr<UIView> selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(std::shared_ptr<UIView> view);

  // Sent when the table view hands the cell out again for another row.
  virtual void prepareForReuse() {}

 private:
  friend class UITableView;
  std::shared_ptr<UIView> accessoryButton_;
  std::optional<std::string> reuseIdentifier_;
  AccessoryType accessoryType_ = AccessoryType::none;
  std::shared_ptr<UIView> selectedBackgroundView_;
};

}  // namespace platform
