#include "Platform/UIKit/UITableView.hpp"

#include "Platform/UIKit/MainThreadChecker.hpp"

namespace platform {

void UITableView::setDataSource(const std::shared_ptr<UITableViewDataSource>& dataSource) {
  MainThreadChecker::check("UITableView.dataSource");
  dataSource_ = dataSource;
}

void UITableView::setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate) {
  MainThreadChecker::check("UITableView.delegate");
  delegate_ = delegate;
}

void UITableView::registerNib(std::optional<UINib> nib, const std::string& reuseIdentifier) {
  MainThreadChecker::check("UITableView.register");
  nibs_.erase(reuseIdentifier);
  if (nib) nibs_.emplace(reuseIdentifier, std::move(*nib));
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCell(
    const std::string& reuseIdentifier, IndexPath) {
  MainThreadChecker::check("UITableView.dequeueReusableCell");
  auto found = nibs_.find(reuseIdentifier);
  if (found == nibs_.end()) return nullptr;
  auto objects = found->second.instantiate(nullptr);
  auto cell = objects.empty() ? nullptr : std::dynamic_pointer_cast<UITableViewCell>(objects[0]);
  if (cell) cell->reuseIdentifier_ = reuseIdentifier;
  return cell;
}

void UITableView::reloadData() {
  MainThreadChecker::check("UITableView.reloadData");
  ++reloadCount_;
  cells_.clear();
  auto source = dataSource();
  if (!source) return;
  const int rows = source->numberOfRowsInSection(*this, 0);
  for (int row = 0; row < rows; ++row) {
    const IndexPath path{0, row};
    auto cell = source->cellForRowAt(*this, path);
    cells_.push_back(cell);
    if (auto listener = delegate(); listener && cell) listener->willDisplay(*this, cell, path);
  }
}

void UITableView::tapRow(IndexPath indexPath) {
  selected_ = indexPath;
  if (auto listener = delegate()) listener->didSelectRowAt(*this, indexPath);
}

void UITableView::deselectRow(IndexPath indexPath, bool) {
  MainThreadChecker::check("UITableView.deselectRow");
  if (selected_ == indexPath) selected_.reset();
}

void UITableView::setRowHeight(double height) {
  MainThreadChecker::check("UITableView.rowHeight");
  rowHeight_ = height;
}

void UITableView::setEstimatedRowHeight(double height) {
  MainThreadChecker::check("UITableView.estimatedRowHeight");
  estimatedRowHeight_ = height;
}

void UITableView::setSeparatorColor(std::optional<UIColor> colour) {
  MainThreadChecker::check("UITableView.separatorColor");
  separatorColor_ = std::move(colour);
}

void UITableView::setSeparatorStyle(SeparatorStyle style) {
  MainThreadChecker::check("UITableView.separatorStyle");
  separatorStyle_ = style;
}

}  // namespace platform
