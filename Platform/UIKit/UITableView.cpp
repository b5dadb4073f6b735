/*
 * Fills a table from its data source and recycles the cells. A reload lets the old cells go into
 * pools kept by reuse identifier, then asks the data source for new ones, which normally calls
 * back into dequeueReusableCell() and drains those pools. The delegate hears of each cell obtained
 * this way. Data source and delegate are held weakly, and without a data source the table has no
 * rows.
 */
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
  // Erased first because emplace() leaves an existing entry as it is, so a second nib for the
  // identifier would otherwise be ignored.
  nibs_.erase(reuseIdentifier);
  if (nib) nibs_.emplace(reuseIdentifier, std::move(*nib));
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCell(
    const std::string& reuseIdentifier, IndexPath) {
  MainThreadChecker::check("UITableView.dequeueReusableCell");
  auto found = nibs_.find(reuseIdentifier);
  // Checked before the pool, so an identifier without a nib yields nothing even if cells wait
  // under it.
  if (found == nibs_.end()) return nullptr;
  if (auto& pool = reusable_[reuseIdentifier]; !pool.empty()) {
    auto cell = pool.back();
    pool.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  auto objects = found->second.instantiate(nullptr);
  auto cell = objects.empty() ? nullptr : std::dynamic_pointer_cast<UITableViewCell>(objects[0]);
  // Without the identifier letGo() could not pool the cell later.
  if (cell) cell->reuseIdentifier_ = reuseIdentifier;
  return cell;
}

void UITableView::letGo(const std::shared_ptr<UITableViewCell>& cell) {
  // A cell without an identifier, such as one the data source built itself, is not kept for reuse.
  if (cell && cell->reuseIdentifier_) reusable_[*cell->reuseIdentifier_].push_back(cell);
}

std::shared_ptr<UITableViewCell> UITableView::cellFor(IndexPath indexPath) {
  auto source = dataSource();
  // The result may be null; the row then keeps an empty slot and the delegate is not told.
  auto cell = source ? source->cellForRowAt(*this, indexPath) : nullptr;
  if (auto listener = delegate(); listener && cell) listener->willDisplay(*this, cell, indexPath);
  return cell;
}

void UITableView::reloadData() {
  MainThreadChecker::check("UITableView.reloadData");
  ++reloadCount_;
  rowReloads_.clear();
  auto old = std::move(cells_);
  cells_.clear();
  // Pooled before the data source is asked, so this reload can already reuse them. The pool is
  // emptied from its back: cells A, B, C of one identifier come back as C for row 0, B for row 1
  // and A for row 2.
  for (const auto& cell : old) letGo(cell);
  auto source = dataSource();
  const int rows = source ? source->numberOfRowsInSection(*this, 0) : 0;
  for (int row = 0; row < rows; ++row) cells_.push_back(cellFor(IndexPath{0, row}));
  // Zero and the negative automatic value both count as 44, so five rows give a height of 220.
  const double height = rowHeight_ > 0 ? rowHeight_ : 44;
  setContentSize({bounds().size.width, height * rows});
}

void UITableView::reloadRows(const std::vector<IndexPath>& indexPaths, RowAnimation animation) {
  MainThreadChecker::check("UITableView.reloadRows");
  rowReloads_.push_back({indexPaths, animation});
  for (const auto& path : indexPaths) {
    // Paths outside the loaded rows stay in the record above but load nothing. The section is not
    // looked at.
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= cells_.size()) continue;
    auto& slot = cells_[static_cast<std::size_t>(path.row)];
    // Let go before the new cell is asked for, so the row can get its own cell back.
    letGo(slot);
    slot = cellFor(path);
  }
}

std::vector<IndexPath> UITableView::indexPathsForVisibleRows() const {
  std::vector<IndexPath> paths;
  for (std::size_t row = 0; row < cells_.size(); ++row) {
    // With the range {2, 3} rows 2, 3 and 4 pass. The first test keeps the unsigned subtraction
    // from wrapping, and subtracting avoids an overflow in first + count.
    if (visibleRange_ &&
        (row < visibleRange_->first || row - visibleRange_->first >= visibleRange_->second)) {
      continue;
    }
    paths.push_back(IndexPath{0, static_cast<int>(row)});
  }
  return paths;
}

void UITableView::setVisibleRowRange(
    std::optional<std::pair<std::size_t, std::size_t>> firstAndCount) {
  visibleRange_ = firstAndCount;
}

void UITableView::setContentSize(CGSize size) {
  MainThreadChecker::check("UITableView.contentSize");
  contentSize_ = size;
}

void UITableView::tapRow(IndexPath indexPath) {
  // Set before the delegate is told, so that its handler can already deselect the row.
  selected_ = indexPath;
  if (auto listener = delegate()) listener->didSelectRowAt(*this, indexPath);
}

void UITableView::deselectRow(IndexPath indexPath, bool) {
  MainThreadChecker::check("UITableView.deselectRow");
  // Deselecting some other row leaves the selection alone.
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

void UITableView::setScrollEnabled(bool enabled) {
  MainThreadChecker::check("UITableView.isScrollEnabled");
  scrollEnabled_ = enabled;
}

void UITableView::setTableFooterView(std::shared_ptr<UIView> view) {
  MainThreadChecker::check("UITableView.tableFooterView");
  footerView_ = std::move(view);
}

}  // namespace platform
