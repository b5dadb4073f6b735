#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/IndexPath.hpp"
#include "Platform/UIKit/UINib.hpp"
#include "Platform/UIKit/UITableViewCell.hpp"
#include "Platform/UIKit/UITableViewDataSource.hpp"
#include "Platform/UIKit/UITableViewDelegate.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace platform {

// A list of rows in one section. Nothing scrolls: reloadData() asks the data
// source for every row's cell at once and keeps them as the visible cells,
// telling the delegate each is displayed. Cells come from the nib registered
// for their reuse identifier, made afresh for each dequeue.
// Threading: main thread only.
class UITableView : public UIView {
 public:
  // The platform's value for a row height the cells decide.
  static constexpr double kAutomaticDimension = -1;
  enum class SeparatorStyle { none = 0, singleLine = 1 };

  using UIView::UIView;

  std::shared_ptr<UITableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(const std::shared_ptr<UITableViewDataSource>& dataSource);
  std::shared_ptr<UITableViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate);

  // None removes the registration.
  void registerNib(std::optional<UINib> nib, const std::string& reuseIdentifier);
  // A new cell from the nib registered for the identifier; none when nothing
  // is registered or the nib's first object is not a cell (where the
  // platform would raise).
  std::shared_ptr<UITableViewCell> dequeueReusableCell(const std::string& reuseIdentifier,
                                                       IndexPath indexPath);

  void reloadData();
  std::size_t reloadCount() const { return reloadCount_; }
  const std::vector<std::shared_ptr<UITableViewCell>>& visibleCells() const { return cells_; }

  // The viewer taps a row: the delegate hears of it (a test hook).
  void tapRow(IndexPath indexPath);
  void deselectRow(IndexPath indexPath, bool animated);
  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height);
  double estimatedRowHeight() const { return estimatedRowHeight_; }
  void setEstimatedRowHeight(double height);
  const std::optional<UIColor>& separatorColor() const { return separatorColor_; }
  void setSeparatorColor(std::optional<UIColor> colour);
  SeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(SeparatorStyle style);

 private:
  std::weak_ptr<UITableViewDataSource> dataSource_;
  std::weak_ptr<UITableViewDelegate> delegate_;
  std::map<std::string, UINib> nibs_;
  std::vector<std::shared_ptr<UITableViewCell>> cells_;
  std::size_t reloadCount_ = 0;
  std::optional<IndexPath> selected_;
  double rowHeight_ = kAutomaticDimension;
  double estimatedRowHeight_ = kAutomaticDimension;
  std::optional<UIColor> separatorColor_;
  SeparatorStyle separatorStyle_ = SeparatorStyle::singleLine;
};

}  // namespace platform
