#pragma once

#include "Platform/UIKit/UITableView.hpp"

namespace orvu {

// A table as high as its content: its intrinsic height is its content
// height, asked again whenever the content size changes.
// Threading: main queue only.
class SelfSizingTableView : public platform::UITableView {
 public:
  using UITableView::UITableView;

  void setContentSize(platform::CGSize size) override;
  // No intrinsic width; the content height after a layout pass.
  platform::CGSize intrinsicContentSize() override;
};

}  // namespace orvu
