#pragma once

#include <memory>

#include "OrvuFramework/UIPlayer/SelectableOptionsController.hpp"

namespace orvu {

// The option sheet for rows with a time (chapters): a chapter row shows its
// time and a chevron, any other row an empty cell.
// Threading: main queue only.
class SelectableSecondaryOptionsController : public SelectableOptionsController {
 public:
  using SelectableOptionsController::SelectableOptionsController;

  // A sheet from the option sheet's nib, over the current context on a
  // clear background.
  static std::shared_ptr<SelectableSecondaryOptionsController> instantiate();

  std::shared_ptr<platform::UITableViewCell> cellForRowAt(platform::UITableView& tableView,
                                                          platform::IndexPath indexPath) override;
  // Tints the chevron of an option cell about to show.
  bool willDisplay(platform::UITableView& tableView,
                   const std::shared_ptr<platform::UITableViewCell>& cell,
                   platform::IndexPath indexPath) override;
};

}  // namespace orvu
