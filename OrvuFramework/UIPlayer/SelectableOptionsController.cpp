/*
 * Lays out the option sheet as a bottom card, feeds its table from `dataSource` and handles the
 * choice of a row. The nib builder makes the views and passes them to the outlet setters, which
 * connect the table and the backdrop tap to the controller; viewDidLoad then reshapes the nib's
 * constraints into a centred card and adds the grab strip on top. A tap runs through
 * didSelectRowAt into select, which moves the mark on the shared row objects, reloads the affected
 * rows and calls the completion last. Closing and orientation are left to the shared sheet
 * functions.
 */
#include "OrvuFramework/UIPlayer/SelectableOptionsController.hpp"

#include <algorithm>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/UIPlayer/OptionSelection.hpp"
#include "OrvuFramework/UIPlayer/OrvuPlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/OverlayGrabHandleView.hpp"
#include "OrvuFramework/UIPlayer/OverlayInteractiveDismisser.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionCell.hpp"
#include "OrvuFramework/UIPlayer/SheetPresentation.hpp"
#include "OrvuFramework/UIPlayer/Utils/UITableViewExtension.hpp"
#include "OrvuFramework/UIPlayer/Utils/UIViewControllerExtension.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UIKit/NSLayoutConstraint.hpp"
#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UINib.hpp"
#include "Platform/UIKit/UIScreen.hpp"
#include "Platform/UIKit/UITableView.hpp"
#include "Platform/UIKit/UITapGestureRecognizer.hpp"

namespace orvu {

using Attribute = platform::NSLayoutConstraint::Attribute;

namespace {

// Checks both sides, since a constraint may name the view as either its first or its second item.
bool involves(const platform::NSLayoutConstraint& constraint, const platform::UIView* view) {
  return constraint.firstItem().get() == view || constraint.secondItem().get() == view;
}

bool hasAttribute(const platform::NSLayoutConstraint& constraint,
                  std::initializer_list<Attribute> attributes) {
  return std::any_of(attributes.begin(), attributes.end(), [&](Attribute attribute) {
    return constraint.firstAttribute() == attribute || constraint.secondAttribute() == attribute;
  });
}

}  // namespace

SelectableOptionsController::SelectableOptionsController(std::optional<std::string> nibName,
                                                         std::shared_ptr<platform::Bundle> bundle)
    : UIViewController(std::move(nibName), std::move(bundle)),
      grabHandle_(OverlayGrabHandleView::make()) {}

// Needs the controller to be held by a shared_ptr already, because shared_from_this fails
// otherwise; so it can't be called from the constructor. The outlet is weak, and the view
// hierarchy keeps the table alive.
void SelectableOptionsController::setTableView(
    const std::shared_ptr<platform::UITableView>& table) {
  tableView_ = table;
  if (!table) return;
  auto self = std::static_pointer_cast<SelectableOptionsController>(shared_from_this());
  table->setTintColor(platform::UIColor(1, 1, 1, 1));
  table->setDataSource(self);
  table->setDelegate(self);
  // Must come before the first row is asked for, as cellForRowAt dequeues this cell type.
  register_<SelectableOptionCell>(*table);
  table->setRowHeight(platform::UITableView::kAutomaticDimension);
  table->setEstimatedRowHeight(44);
}

// Each call with a view adds a recognizer to it, so connecting the same view twice would leave
// two.
void SelectableOptionsController::setDimmedView(const std::shared_ptr<platform::UIView>& view) {
  dimmedView_ = view;
  if (!view) return;
  auto self = std::static_pointer_cast<SelectableOptionsController>(shared_from_this());
  auto tap = std::make_shared<platform::UITapGestureRecognizer>();
  tap->setNumberOfTapsRequired(1);
  tap->addTarget(self, &SelectableOptionsController::didTapView);
  view->addGestureRecognizer(tap);
}

void SelectableOptionsController::viewDidLoad() {
  UIViewController::viewDidLoad();
  if (auto table = tableView()) table->setSeparatorColor(platform::UIColor::sheetSeparator());
  setupCardLayout();
}

// The order of steps matters: the nib's side ties go before the fixed width comes, and the other
// subviews are hidden before the strip is added.
void SelectableOptionsController::setupCardLayout() {
  auto root = view();
  auto table = tableView();
  // Only a sheet loaded from its nib has a card to lay out.
  if (!root || !table) return;
  const auto* tableItem = table.get();
  std::vector<std::shared_ptr<platform::NSLayoutConstraint>> sides;
  // The ties are gathered first and deactivated together after the loop, so the list isn't altered
  // while it is walked.
  for (const auto& constraint : root->constraints()) {
    if (involves(*constraint, tableItem) &&
        hasAttribute(*constraint, {Attribute::leading, Attribute::trailing})) {
      sides.push_back(constraint);
    }
  }
  // Left active, the side ties would clash with the fixed width below: in a root 844 wide they ask
  // for 844 - 32 = 812, while the card stays at 358 on a 390 by 844 screen.
  platform::NSLayoutConstraint::deactivate(sides);
  const auto dimmed = dimmedView();
  // Runs before setupGrabHandle, which adds the strip to the same root; the other way round, the
  // strip would be hidden too.
  for (const auto& subview : root->subviews()) {
    if (subview != dimmed && subview != table) subview->setHidden(true);
  }
  table->layer()->setCornerRadius(16);
  table->layer()->setMasksToBounds(true);
  // Only the bottom corners are rounded here. The strip above rounds its top corners with the same
  // radius, so the two read as one card.
  table->layer()->setMaskedCorners(platform::CALayer::kMinXMaxYCorner |
                                   platform::CALayer::kMaxXMaxYCorner);
  setupGrabHandle();
  // Lifts the card 8 points off the bottom edge. The sign depends on which item comes first:
  // table.bottom = root.bottom - 8 and root.bottom = table.bottom + 8 say the same. Only the first
  // match is moved, because the strip's tie to the table's top also involves the table and a
  // bottom attribute.
  for (const auto& constraint : root->constraints()) {
    if (involves(*constraint, tableItem) && hasAttribute(*constraint, {Attribute::bottom})) {
      constraint->setConstant(constraint->firstItem() == table ? -8 : 8);
      break;
    }
  }
  // The width is fixed once, so the card keeps it through rotation.
  const auto screen = platform::UIScreen::main()->bounds().size;
  // The shorter screen side gives the same width in both orientations: min(390, 844) - 32 = 358.
  platform::NSLayoutConstraint::activate({
      table->centerXAnchor().constraint(root->centerXAnchor()),
      table->widthAnchor().constraint(std::min(screen.width, screen.height) - 32),
  });
}

void SelectableOptionsController::setupGrabHandle() {
  // A strip that is already installed is left alone, so a second call adds neither constraints nor
  // another dismisser.
  if (grabHandle_->superview()) return;
  auto root = view();
  auto table = tableView();
  if (!root || !table) return;
  auto* layer = grabHandle_->layer().get();
  layer->setCornerRadius(16);
  layer->setMasksToBounds(true);
  layer->setMaskedCorners(platform::CALayer::kMinXMinYCorner | platform::CALayer::kMaxXMinYCorner);
  grabHandle_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Has to precede the constraints below: they join the strip to the table, and activating them
  // needs a common ancestor.
  root->addSubview(grabHandle_);
  platform::NSLayoutConstraint::activate({
      grabHandle_->leadingAnchor().constraint(table->leadingAnchor()),
      grabHandle_->trailingAnchor().constraint(table->trailingAnchor()),
      grabHandle_->bottomAnchor().constraint(table->topAnchor()),
      grabHandle_->heightAnchor().constraint(22.0),
  });
  // Made last, when the table and the strip are both in the hierarchy, as it is given both.
  interactiveDismisser_ =
      OverlayInteractiveDismisser::make(shared_from_this(), {table, grabHandle_}, grabHandle_);
}

void SelectableOptionsController::clearDropShadowBackground() {
  clearSheetDropShadow(*this);
}

void SelectableOptionsController::didTapView(platform::UIGestureRecognizer&) {
  dismiss(true);
}

void SelectableOptionsController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  // Picks up rows that the caller put in `dataSource` after the view was loaded.
  if (auto table = tableView()) table->reloadData();
}

void SelectableOptionsController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  // Repeated after each layout pass, not just once when the view loads.
  if (platform::ProcessInfo::isOperatingSystemAtLeast({26, 0, 0})) clearDropShadowBackground();
}

void SelectableOptionsController::dismiss(bool animated, std::function<void()> completion) {
  dismissSheet(*this, animated, std::move(completion));
}

platform::UIModalPresentationStyle SelectableOptionsController::modalPresentationStyle() const {
  // Keeps the presenter's view in place beneath the sheet, so it can be seen through the
  // half-transparent backdrop.
  return platform::UIModalPresentationStyle::overFullScreen;
}

platform::UIInterfaceOrientationMask SelectableOptionsController::supportedInterfaceOrientations()
    const {
  return sheetSupportedOrientations(*this);
}

platform::UIInterfaceOrientation
SelectableOptionsController::preferredInterfaceOrientationForPresentation() const {
  return sheetPreferredOrientation(*this);
}

int SelectableOptionsController::numberOfRowsInSection(platform::UITableView&, int) {
  return static_cast<int>(dataSource.size());
}

std::shared_ptr<platform::UITableViewCell> SelectableOptionsController::cellForRowAt(
    platform::UITableView& tableView, platform::IndexPath indexPath) {
  auto cell = dequeueReusableCell<SelectableOptionCell>(tableView, indexPath);
  // A negative row turns into a huge unsigned value, so the one bound check below covers both
  // ends. Such a row gets the dequeued cell without content from here.
  const auto row = static_cast<std::size_t>(indexPath.row);
  if (row < dataSource.size()) cell->configure(*dataSource[row]);
  return cell;
}

bool SelectableOptionsController::didSelectRowAt(platform::UITableView& tableView,
                                                 platform::IndexPath indexPath) {
  if (indexPath.row >= 0) select(static_cast<std::size_t>(indexPath.row), &tableView);
  return true;
}

// Works on indexes first and changes the row objects afterwards: the marks and visible rows are
// collected, OptionSelection::tap decides, and its result is applied. Without a table the marks
// and the completion still work; only the reload is skipped.
void SelectableOptionsController::select(std::size_t row, platform::UITableView* table) {
  if (row >= dataSource.size()) return;
  // The completion may replace the rows; the tapped one stays alive.
  const auto rows = dataSource;
  std::vector<bool> marked;
  for (const auto& option : rows) marked.push_back(option->isSelected());
  std::vector<std::size_t> visible;
  if (table) {
    for (const auto& path : table->indexPathsForVisibleRows()) {
      visible.push_back(static_cast<std::size_t>(path.row));
    }
  }
  const auto selection = OptionSelection::tap(marked, row, visible);
  // Clearing comes before setting, so the tapped row ends up marked even if it is also the one to
  // unmark.
  if (selection.unmarked) rows[*selection.unmarked]->setIsSelected(false);
  rows[row]->setIsSelected(true);
  if (table) {
    // Reloaded after the marks have changed, because cellForRowAt reads isSelected again for each
    // of these rows.
    std::vector<platform::IndexPath> paths;
    for (auto index : selection.reload) paths.push_back({0, static_cast<int>(index)});
    table->reloadRows(paths, platform::UITableView::RowAnimation::none);
  }
  // Called last: the completion may change the sheet's rows, and nothing after it relies on them.
  if (optionSelectionCompletion) optionSelectionCompletion(rows[selection.chosen]);
}

void registerSelectableOptionsControllerNib(const std::shared_ptr<platform::Bundle>& bundle) {
  platform::UINib::registerNib(
      "SelectableOptionsController", bundle, [](platform::NSObject* owner) {
        std::vector<std::shared_ptr<platform::NSObject>> objects;
        // The outlets can only be connected on an option sheet or a class derived from it; with
        // another owner the nib yields no objects.
        auto* sheet = dynamic_cast<SelectableOptionsController*>(owner);
        if (!sheet) return objects;
        using platform::CGRect;
        using Relation = platform::NSLayoutConstraint::Relation;
        auto root = std::make_shared<platform::UIView>(CGRect{{0, 0}, {390, 844}});
        auto dimmed = std::make_shared<platform::UIView>(root->bounds());
        dimmed->setBackgroundColor(platform::UIColor(0, 0, 0, 0.4));
        auto table = std::make_shared<platform::UITableView>(CGRect{{16, 600}, {358, 236}});
        table->setBackgroundColor(platform::UIColor(0, 0, 0, 1));
        table->setTranslatesAutoresizingMaskIntoConstraints(false);
        // Added before the table so that it lies beneath it; taps on the card then reach the table
        // and not the backdrop.
        root->addSubview(dimmed);
        root->addSubview(table);
        auto tie = [&](Attribute attribute, double constant) {
          return platform::NSLayoutConstraint::make(table, attribute, Relation::equal, root,
                                                    attribute, 1, constant);
        };
        // The height is only capped, at 0.6 of the root: 844 * 0.6 = 506.4. The leading, trailing
        // and bottom constants are starting values that setupCardLayout later replaces or adjusts.
        platform::NSLayoutConstraint::activate({
            tie(Attribute::leading, 16),
            tie(Attribute::trailing, -16),
            tie(Attribute::bottom, 0),
            platform::NSLayoutConstraint::make(table, Attribute::height, Relation::lessThanOrEqual,
                                               root, Attribute::height, 0.6, 0),
        });
        // The root is handed over before the outlets, which hold their views weakly and rely on
        // the root to own them.
        sheet->setView(root);
        sheet->setDimmedView(dimmed);
        sheet->setTableView(table);
        objects.push_back(root);
        return objects;
      });
}

}  // namespace orvu
