#pragma once

#include <memory>

#include "Platform/Foundation/IndexPath.hpp"

namespace platform {

class UITableView;
class UITableViewCell;

// What a table view shows: one section of rows.
class UITableViewDataSource {
 public:
  virtual ~UITableViewDataSource() = default;
  virtual int numberOfRowsInSection(UITableView& tableView, int section) = 0;
  virtual std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView,
                                                        IndexPath indexPath) = 0;
};

}  // namespace platform
