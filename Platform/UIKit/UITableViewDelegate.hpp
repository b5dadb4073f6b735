#pragma once

#include <memory>

#include "Platform/Foundation/IndexPath.hpp"

namespace platform {

class UITableView;
class UITableViewCell;

// What a table view tells of the viewer's use; each method is optional: the default
// answers false ("not implemented"), an override answers true.
class UITableViewDelegate {
 public:
  virtual ~UITableViewDelegate() = default;
  virtual bool didSelectRowAt(UITableView& tableView, IndexPath indexPath) {
    (void)tableView;
    (void)indexPath;
    return false;
  }
  virtual bool willDisplay(UITableView& tableView, const std::shared_ptr<UITableViewCell>& cell,
                           IndexPath indexPath) {
    (void)tableView;
    (void)cell;
    (void)indexPath;
    return false;
  }
};

}  // namespace platform
