/*
 * Adapts the option sheet to chapter rows that show a time and a chevron. instantiate loads the
 * option sheet's nib for this class and returns the sheet with its view already made; afterwards
 * cellForRowAt fills the cells and willDisplay tints their accessory images.
 */
#include "OrvuFramework/UIPlayer/SelectableSecondaryOptionsController.hpp"

#include "OrvuFramework/UIPlayer/ChapterOptionType.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionCell.hpp"
#include "OrvuFramework/UIPlayer/Utils/ClassName.hpp"
#include "OrvuFramework/UIPlayer/Utils/LibraryBundle.hpp"
#include "OrvuFramework/UIPlayer/Utils/UITableViewExtension.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace orvu {

std::shared_ptr<SelectableSecondaryOptionsController>
SelectableSecondaryOptionsController::instantiate() {
  // The secondary sheet has no nib of its own: the option sheet's loads it.
  libraryBundle();
  // Both the nib name and the bundle come from SelectableOptionsController, since the nib is
  // registered under that name.
  auto sheet = std::make_shared<SelectableSecondaryOptionsController>(
      className<SelectableOptionsController>(),
      platform::Bundle::forClass(typeid(SelectableOptionsController)));
  sheet->setModalPresentationStyle(platform::UIModalPresentationStyle::overCurrentContext);
  // Asking for the view loads the nib, so viewDidLoad and the card layout run here, before the
  // caller has set any rows.
  sheet->view()->setBackgroundColor(platform::UIColor::clear());
  return sheet;
}

std::shared_ptr<platform::UITableViewCell> SelectableSecondaryOptionsController::cellForRowAt(
    platform::UITableView& tableView, platform::IndexPath indexPath) {
  auto cell = dequeueReusableCell<SelectableOptionCell>(tableView, indexPath);
  const auto row = static_cast<std::size_t>(indexPath.row);
  if (row < dataSource.size()) {
    if (auto chapter = std::dynamic_pointer_cast<ChapterOptionType>(dataSource[row])) {
      // The cast picks the configure overload that writes the time and the chevron. A row of
      // another type leaves the cell unconfigured.
      cell->configure(static_cast<const SelectableSecondaryOptionObject&>(*chapter));
    }
  }
  return cell;
}

bool SelectableSecondaryOptionsController::willDisplay(
    platform::UITableView&, const std::shared_ptr<platform::UITableViewCell>& cell,
    platform::IndexPath) {
  tintAccessoryImages(cell);
  return true;
}

}  // namespace orvu
