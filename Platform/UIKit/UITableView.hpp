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
// source for every row's cell at once and keeps them as the cells of the
// rows, telling the delegate each is displayed. Which rows are on screen is
// a setting (all unless limited). Cells come from the nib registered for
// their reuse identifier; a cell a reload let go is handed out again for the
// next dequeue of its identifier, after prepareForReuse(). The content is as
// wide as the table and as high as its rows (44 each while their height is
// automatic).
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

  // The platform's raw values.
  enum class RowAnimation { fade = 0, right, left, top, bottom, none, middle, automatic = 100 };
  struct RowReload {
    std::vector<IndexPath> indexPaths;
    RowAnimation animation;
  };

  void reloadData();
  std::size_t reloadCount() const { return reloadCount_; }
  // Asks the data source again for the cells of those rows.
  void reloadRows(const std::vector<IndexPath>& indexPaths, RowAnimation animation);
  // Every reloadRows() since the last reloadData(), in order.
  const std::vector<RowReload>& rowReloads() const { return rowReloads_; }
  const std::vector<std::shared_ptr<UITableViewCell>>& visibleCells() const { return cells_; }
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  // A setting: only rows first ..< first + count are on screen; none: all.
  void setVisibleRowRange(std::optional<std::pair<std::size_t, std::size_t>> firstAndCount);

  CGSize contentSize() const { return contentSize_; }
  virtual void setContentSize(CGSize size);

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
  // Settings only: nothing scrolls or is drawn below the rows here.
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled);
  const std::shared_ptr<UIView>& tableFooterView() const { return footerView_; }
  void setTableFooterView(std::shared_ptr<UIView> view);

 private:
  std::weak_ptr<UITableViewDataSource> dataSource_;
  std::weak_ptr<UITableViewDelegate> delegate_;
  std::map<std::string, UINib> nibs_;
  std::shared_ptr<UITableViewCell> cellFor(IndexPath indexPath);
  void letGo(const std::shared_ptr<UITableViewCell>& cell);

  std::vector<std::shared_ptr<UITableViewCell>> cells_;
  std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> reusable_;
  std::size_t reloadCount_ = 0;
  std::vector<RowReload> rowReloads_;
  std::optional<std::pair<std::size_t, std::size_t>> visibleRange_;
  CGSize contentSize_;
  std::optional<IndexPath> selected_;
  double rowHeight_ = kAutomaticDimension;
  double estimatedRowHeight_ = kAutomaticDimension;
  std::optional<UIColor> separatorColor_;
  SeparatorStyle separatorStyle_ = SeparatorStyle::singleLine;
  bool scrollEnabled_ = true;
  std::shared_ptr<UIView> footerView_;
};

}  // namespace platform
