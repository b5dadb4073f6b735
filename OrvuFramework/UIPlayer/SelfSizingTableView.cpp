/*
 * Drops the cached intrinsic size when the content size really changes, and lays out first so the
 * reported height is current.
 */
#include "OrvuFramework/UIPlayer/SelfSizingTableView.hpp"

namespace orvu {

void SelfSizingTableView::setContentSize(platform::CGSize size) {
  const auto before = contentSize();
  UITableView::setContentSize(size);
  if (contentSize() != before) invalidateIntrinsicContentSize();
}

platform::CGSize SelfSizingTableView::intrinsicContentSize() {
  layoutIfNeeded();
  return {kNoIntrinsicMetric, contentSize().height};
}

}  // namespace orvu
