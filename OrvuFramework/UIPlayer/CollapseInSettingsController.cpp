/*
 * Shows the collapsed settings as a card of table rows above a clear, tappable backdrop. Loading
 * the view builds the backdrop, then the card with its grab strip and table, and last the
 * drag-to-close helper. The table reads its rows from `dataSource` on demand, so a change to the
 * items shows only after a reload, which reloadDataSource does. A tapped row goes out through
 * optionSelectionCompletion and leaves the sheet open, while a tap on the backdrop goes to
 * dismiss. Closing and orientation are left to the shared sheet functions.
 */
#include "OrvuFramework/UIPlayer/CollapseInSettingsController.hpp"

#include <algorithm>

#include "OrvuFramework/UIPlayer/CollapseInSettingsRow.hpp"
#include "OrvuFramework/UIPlayer/OverlayGrabHandleView.hpp"
#include "OrvuFramework/UIPlayer/OverlayInteractiveDismisser.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionCell.hpp"
#include "OrvuFramework/UIPlayer/SelfSizingTableView.hpp"
#include "OrvuFramework/UIPlayer/SheetPresentation.hpp"
#include "OrvuFramework/UIPlayer/Utils/LibraryBundle.hpp"
#include "OrvuFramework/UIPlayer/Utils/UITableViewExtension.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UIKit/NSLayoutConstraint.hpp"
#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UILayoutGuide.hpp"
#include "Platform/UIKit/UIScreen.hpp"
#include "Platform/UIKit/UITapGestureRecognizer.hpp"

namespace orvu {

// The views exist from construction on, so their accessors work before the view loads. The
// dismisser stays null until setupCardContainer.
CollapseInSettingsController::CollapseInSettingsController()
    : dimmedView_(std::make_shared<platform::UIView>()),
      tableView_(std::make_shared<SelfSizingTableView>()),
      cardContainer_(std::make_shared<platform::UIView>()),
      grabHandle_(OverlayGrabHandleView::make()) {}

void CollapseInSettingsController::reloadDataSource() {
  if (!dataSourceProvider || !isViewLoaded()) return;
  // The items must be replaced before reloadData, because the table then asks
  // numberOfRowsInSection and cellForRowAt, which read them.
  dataSource = dataSourceProvider();
  tableView_->reloadData();
}

void CollapseInSettingsController::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setBackgroundColor(platform::UIColor::clear());
  // The order sets the stacking: a subview added later lies in front, so the card covers the
  // backdrop and a tap on the card is not a tap beside it.
  setupDimmedView();
  setupCardContainer();
}

void CollapseInSettingsController::setupDimmedView() {
  auto root = view();
  dimmedView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  dimmedView_->setBackgroundColor(platform::UIColor::clear());
  // Added before the constraints are activated: anchors of two views can be tied only once the
  // views share an ancestor. The card, strip and table below follow the same order.
  root->addSubview(dimmedView_);
  platform::NSLayoutConstraint::activate({
      dimmedView_->topAnchor().constraint(root->topAnchor()),
      dimmedView_->leadingAnchor().constraint(root->leadingAnchor()),
      dimmedView_->trailingAnchor().constraint(root->trailingAnchor()),
      dimmedView_->bottomAnchor().constraint(root->bottomAnchor()),
  });
  // shared_from_this needs a shared_ptr that already owns the controller, so this setup can't move
  // into the constructor.
  auto self = std::static_pointer_cast<CollapseInSettingsController>(shared_from_this());
  auto tap = std::make_shared<platform::UITapGestureRecognizer>();
  tap->setNumberOfTapsRequired(1);
  tap->addTarget(self, &CollapseInSettingsController::didTapDimmed);
  dimmedView_->addGestureRecognizer(tap);
}

void CollapseInSettingsController::setupCardContainer() {
  auto root = view();
  auto& card = cardContainer_;
  card->setTranslatesAutoresizingMaskIntoConstraints(false);
  card->setBackgroundColor(platform::UIColor(0, 0, 0, 1));
  card->layer()->setCornerRadius(16);
  card->layer()->setMasksToBounds(true);
  root->addSubview(card);
  // The width is fixed once, so the card keeps it through rotation.
  const auto screen = platform::UIScreen::main()->bounds().size;
  // On a screen of 390 by 844 points the width is 390 - 32 = 358, which leaves 16 on each side in
  // portrait; in landscape the smaller side is still 390. The card ends 8 points above the safe
  // area. It gets no height here: that comes from its contents.
  platform::NSLayoutConstraint::activate({
      card->centerXAnchor().constraint(root->centerXAnchor()),
      card->widthAnchor().constraint(std::min(screen.width, screen.height) - 32),
      card->bottomAnchor().constraint(root->safeAreaLayoutGuide()->bottomAnchor(), -8),
  });

  // The strip spans the card's full width, so a drag can start anywhere along its top 22 points.
  grabHandle_->setTranslatesAutoresizingMaskIntoConstraints(false);
  card->addSubview(grabHandle_);
  platform::NSLayoutConstraint::activate({
      grabHandle_->topAnchor().constraint(card->topAnchor()),
      grabHandle_->leadingAnchor().constraint(card->leadingAnchor()),
      grabHandle_->trailingAnchor().constraint(card->trailingAnchor()),
      grabHandle_->heightAnchor().constraint(22.0),
  });

  auto& table = tableView_;
  auto self = std::static_pointer_cast<CollapseInSettingsController>(shared_from_this());
  table->setTranslatesAutoresizingMaskIntoConstraints(false);
  table->setBackgroundColor(platform::UIColor::clear());
  table->setSeparatorStyle(platform::UITableView::SeparatorStyle::none);
  table->setTintColor(platform::UIColor(1, 1, 1, 1));
  table->setDataSource(self);
  table->setDelegate(self);
  // The cell's nib is in the library's bundle, made on first use.
  libraryBundle();
  register_<SelectableOptionCell>(*table);
  // Rows take their height from the cell's own constraints; 44 is only the guess used until a row
  // is measured.
  table->setRowHeight(platform::UITableView::kAutomaticDimension);
  table->setEstimatedRowHeight(44);
  // The card is as high as its rows: the table never scrolls.
  table->setScrollEnabled(false);
  table->setTableFooterView(std::make_shared<platform::UIView>());
  card->addSubview(table);
  // Closes the vertical chain from card top through strip and table to card bottom. The card's
  // height is therefore 22 plus the table's, and without the bottom pin nothing would tie the card
  // to its rows.
  platform::NSLayoutConstraint::activate({
      table->topAnchor().constraint(grabHandle_->bottomAnchor()),
      table->leadingAnchor().constraint(card->leadingAnchor()),
      table->trailingAnchor().constraint(card->trailingAnchor()),
      table->bottomAnchor().constraint(card->bottomAnchor()),
  });

  // Made last, when the card and the strip it is given are both in place.
  interactiveDismisser_ = OverlayInteractiveDismisser::make(self, {card}, grabHandle_);
}

void CollapseInSettingsController::clearDropShadowBackground() {
  clearSheetDropShadow(*this);
}

void CollapseInSettingsController::didTapDimmed(platform::UIGestureRecognizer&) {
  // Calls this class's own dismiss, so a tap gets the same handling as a close from code, with no
  // completion.
  dismiss(true);
}

void CollapseInSettingsController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  // Layout runs many times while the sheet is up, so this call is repeated and must bear that.
  if (platform::ProcessInfo::isOperatingSystemAtLeast({26, 0, 0})) clearDropShadowBackground();
}

void CollapseInSettingsController::dismiss(bool animated, std::function<void()> completion) {
  dismissSheet(*this, animated, std::move(completion));
}

platform::UIModalPresentationStyle CollapseInSettingsController::modalPresentationStyle() const {
  // This style leaves the presenter's view in place, so the player stays visible behind the clear
  // background; a plain full-screen style would remove it.
  return platform::UIModalPresentationStyle::overFullScreen;
}

platform::UIInterfaceOrientationMask CollapseInSettingsController::supportedInterfaceOrientations()
    const {
  return sheetSupportedOrientations(*this);
}

// UIKit requires the preferred orientation to be one of the supported ones, so a change to either
// of these two answers must keep them in agreement.
platform::UIInterfaceOrientation
CollapseInSettingsController::preferredInterfaceOrientationForPresentation() const {
  return sheetPreferredOrientation(*this);
}

// The section is ignored: the items form one flat list.
int CollapseInSettingsController::numberOfRowsInSection(platform::UITableView&, int) {
  return static_cast<int>(dataSource.size());
}

std::shared_ptr<platform::UITableViewCell> CollapseInSettingsController::cellForRowAt(
    platform::UITableView& tableView, platform::IndexPath indexPath) {
  auto cell = dequeueReusableCell<SelectableOptionCell>(tableView, indexPath);
  const auto row = static_cast<std::size_t>(indexPath.row);
  // The sign is tested on the original index, because a negative row turns into a huge number in
  // the cast. A row out of range still returns its cell, just not configured.
  if (cell && indexPath.row >= 0 && row < dataSource.size()) {
    // The row's content is built anew from the item at each call, so a reused cell takes on the
    // current item.
    cell->configure(CollapseInSettingsRow(dataSource[row]));
  }
  return cell;
}

bool CollapseInSettingsController::didSelectRowAt(platform::UITableView& tableView,
                                                  platform::IndexPath indexPath) {
  // Comes before the range check, so the highlight fades even for a row whose item is gone.
  tableView.deselectRow(indexPath, true);
  const auto row = static_cast<std::size_t>(indexPath.row);
  if (indexPath.row < 0 || row >= dataSource.size()) return true;
  // Copied first: the completion may replace the items.
  const auto option = dataSource[row].option;
  // The handler may be unset; the tap then only clears the highlight.
  if (optionSelectionCompletion) optionSelectionCompletion(option);
  return true;
}

}  // namespace orvu
