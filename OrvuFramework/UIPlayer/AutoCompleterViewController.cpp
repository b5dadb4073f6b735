/*
 * Runs the caption search from typed text to picked cue. The nib factory at the end builds the
 * views and connects them through the outlet setters, which also make the screen its own search
 * bar delegate, table data source and table delegate. Each text change goes through the debouncer
 * to filter(), which rewrites searchResults_ from dataSource and reloads the table. The table
 * methods read searchResults_ alone, so a row index refers to the filtered list and never to
 * dataSource. Typing and picking also report how far the search went to the tracking client.
 */
#include "OrvuFramework/UIPlayer/AutoCompleterViewController.hpp"

#include <utility>
#include <vector>

#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/Debouncer.hpp"
#include "OrvuFramework/UIPlayer/PresentableCaptionType.hpp"
#include "OrvuFramework/UIPlayer/SearchableCaptionType.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionCell.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionsController.hpp"
#include "OrvuFramework/UIPlayer/SheetPresentation.hpp"
#include "OrvuFramework/UIPlayer/Utils/UITableViewExtension.hpp"
#include "OrvuFramework/UIPlayer/Utils/UIViewControllerExtension.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UIKit/CALayer.hpp"
#include "Platform/UIKit/UIButton.hpp"
#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIImage.hpp"
#include "Platform/UIKit/UIImageView.hpp"
#include "Platform/UIKit/UINib.hpp"
#include "Platform/UIKit/UISearchBar.hpp"
#include "Platform/UIKit/UITableView.hpp"

namespace orvu {
namespace {

platform::UIColor white(double alpha = 1) {
  return platform::UIColor(1, 1, 1, alpha);
}

// The radius alone shapes only the layer's own background; masking also clips sublayers to the
// square bounds.
void squareCorners(platform::UIView& view) {
  view.layer()->setCornerRadius(0);
  view.layer()->setMasksToBounds(true);
}

void reportLevel(TallyoCaptionSearchLevel level) {
  TallyoTrackingManager::shared()->setCaptionSearchLevel(level);
}

}  // namespace

AutoCompleterViewController::AutoCompleterViewController(std::optional<std::string> nibName,
                                                         std::shared_ptr<platform::Bundle> bundle)
    : UIViewController(std::move(nibName), std::move(bundle)) {}

void AutoCompleterViewController::setTextSearchBar(
    const std::shared_ptr<platform::UISearchBar>& searchBar) {
  textSearchBar_ = searchBar;
  if (!searchBar) return;
  // shared_from_this() needs a shared_ptr that already owns the screen, so this setter cannot run
  // from the constructor. The outlet itself is stored weakly and reads as null once the view
  // hierarchy lets go of the bar.
  searchBar->setDelegate(std::static_pointer_cast<AutoCompleterViewController>(shared_from_this()));
}

void AutoCompleterViewController::setSearchContainerView(
    const std::shared_ptr<platform::UIView>& view) {
  searchContainerView_ = view;
}

void AutoCompleterViewController::setTableView(
    const std::shared_ptr<platform::UITableView>& table) {
  tableView_ = table;
  if (!table) return;
  auto self = std::static_pointer_cast<AutoCompleterViewController>(shared_from_this());
  table->setTintColor(white());
  table->setDataSource(self);
  table->setDelegate(self);
  // Registration has to come before the first reload, because cellForRowAt() dequeues this cell
  // class.
  register_<SelectableOptionCell>(*table);
  // Rows take their height from their content; 64 is only the estimate used until a row is
  // measured.
  table->setRowHeight(platform::UITableView::kAutomaticDimension);
  table->setEstimatedRowHeight(64);
}

const std::shared_ptr<Debouncer>& AutoCompleterViewController::debouncer() {
  if (!debouncer_) debouncer_ = std::make_shared<Debouncer>(kDebounceInterval);
  return debouncer_;
}

void AutoCompleterViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  auto searchBar = textSearchBar();
  if (searchBar) searchBar->becomeFirstResponder();
  // The full list is copied before the reload below, so the screen opens unfiltered. The creator
  // must have set dataSource by now, or the first list is empty until a search runs.
  searchResults_ = dataSource;
  if (auto table = tableView()) {
    table->setSeparatorColor(platform::UIColor::sheetSeparator());
    table->reloadData();
  }
  if (searchBar) styleSearchBar(*searchBar);
}

// A square, borderless field: white text on a faint white ground.
void AutoCompleterViewController::styleSearchBar(platform::UISearchBar& searchBar) {
  using Bar = platform::UISearchBar;
  searchBar.setBarStyle(Bar::BarStyle::black);
  searchBar.setKeyboardAppearance(Bar::KeyboardAppearance::dark);
  searchBar.setSearchBarStyle(Bar::Style::minimal);
  searchBar.setTintColor(white());

  std::shared_ptr<platform::UITextField> field;
  // searchTextField is public from iOS 13. Earlier systems reach the same field by key, and the
  // cast gives null, which ends the styling, if the value is something else.
  if (platform::ProcessInfo::isOperatingSystemAtLeast({13, 0, 0})) {
    field = searchBar.searchTextField();
  } else {
    field = std::dynamic_pointer_cast<platform::UITextField>(searchBar.valueForKey("searchField"));
  }
  if (!field) return;
  field->setTextColor(white());
  field->setBackgroundColor(white(0.08));
  field->setTintColor(white());
  field->setBorderStyle(platform::UITextField::BorderStyle::none);
  squareCorners(*field);
  // Only a UISearchTextField has this separate background view. A plain text field from the older
  // path fails the cast and keeps just the corners set above.
  if (auto* searchField = dynamic_cast<platform::UISearchTextField*>(field.get())) {
    if (auto background = searchField->backgroundView()) squareCorners(*background);
  }
  if (auto placeholder = field->placeholder()) {
    // Plain placeholder text carries no colour, so the same words are set again as an attributed
    // string at half opacity. With no placeholder there is nothing to restyle.
    field->setAttributedPlaceholder(platform::NSAttributedString{*placeholder, {}, white(0.5)});
  }
  if (auto icon = std::dynamic_pointer_cast<platform::UIImageView>(field->leftView())) {
    icon->setTintColor(white(0.6));
    // Tint colours only template images; an icon drawn in its original colours would ignore the
    // tint set above.
    if (auto image = icon->image())
      icon->setImage(image->withRenderingMode(platform::UIImage::RenderingMode::alwaysTemplate));
  }
}

bool AutoCompleterViewController::textDidChange(platform::UISearchBar&,
                                                const std::string& searchText) {
  auto query = captionSearchQuery(searchText);
  // Reported at once on every change, a cleared field included, and not after the debounce delay.
  reportLevel(TallyoCaptionSearchLevel::search);
  // The screen owns the debouncer, so a strong capture would let a waiting search keep the screen
  // alive. With a weak one, a search that comes due after the screen is gone does nothing.
  std::weak_ptr<AutoCompleterViewController> weak =
      std::static_pointer_cast<AutoCompleterViewController>(shared_from_this());
  // With the 0.5 s interval, keystrokes at 0 s and 0.3 s lead to one filter run at 0.8 s, using
  // the query of the second.
  debouncer()->debounce([weak, query = std::move(query)] {
    if (auto self = weak.lock()) self->filter(query);
  });
  return true;
}

void AutoCompleterViewController::filter(const std::string& query) {
  auto searchBar = textSearchBar();
  // Read when the delay is over, so it can be newer than the query captured at the keystroke. It
  // is empty when the search bar is gone.
  auto text = searchBar ? searchBar->text() : std::nullopt;
  // Only a loaded screen filters; an empty field shows all in any case.
  if (!isViewLoaded() && text && !captionSearchQuery(*text).empty()) return;
  // Written over the rows shown, which have room for every row from the
  // start: no search allocates.
  if (!matchCaptions(dataSource, query, text, searchResults_)) return;
  // Reached only when matchCaptions() returned true; otherwise the table keeps its rows without a
  // reload.
  if (auto table = tableView()) table->reloadData();
}

bool AutoCompleterViewController::searchButtonClicked(platform::UISearchBar& searchBar) {
  searchBar.resignFirstResponder();
  return true;
}

bool AutoCompleterViewController::cancelButtonClicked(platform::UISearchBar& searchBar) {
  searchBar.resignFirstResponder();
  dismiss(true);
  return true;
}

int AutoCompleterViewController::numberOfRowsInSection(platform::UITableView&, int) {
  return static_cast<int>(searchResults_.size());
}

std::shared_ptr<platform::UITableViewCell> AutoCompleterViewController::cellForRowAt(
    platform::UITableView& tableView, platform::IndexPath indexPath) {
  auto cell = dequeueReusableCell<SelectableOptionCell>(tableView, indexPath);
  const auto row = static_cast<std::size_t>(indexPath.row);
  // A negative row turns into a huge value when cast to size_t, so the sign is tested on the
  // original index. An index outside the results yields the cell unconfigured.
  if (!cell || indexPath.row < 0 || row >= searchResults_.size()) return cell;
  if (auto* caption = dynamic_cast<const PresentableCaptionType*>(searchResults_[row].get())) {
    // The cast makes configure() take the caption as a secondary option, whatever other bases the
    // caption has.
    cell->configure(static_cast<const SelectableSecondaryOptionObject&>(*caption));
  }
  return cell;
}

bool AutoCompleterViewController::willDisplay(
    platform::UITableView&, const std::shared_ptr<platform::UITableViewCell>& cell,
    platform::IndexPath) {
  tintAccessoryImages(cell);
  return true;
}

bool AutoCompleterViewController::didSelectRowAt(platform::UITableView&,
                                                 platform::IndexPath indexPath) {
  if (auto searchBar = textSearchBar()) searchBar->resignFirstResponder();
  const auto row = static_cast<std::size_t>(indexPath.row);
  // The results may have shrunk since the row was drawn; a stale index then only lowers the
  // keyboard.
  if (indexPath.row < 0 || row >= searchResults_.size()) return true;
  auto caption = std::dynamic_pointer_cast<SearchableCaptionType>(searchResults_[row]);
  // A row that is not a searchable caption closes the screen immediately, with no delegate call
  // and no level reported.
  if (!caption) {
    dismiss(true);
    return true;
  }
  // The delegate hears of the pick before the delayed dismissal is requested. Without one the
  // screen stays open, yet the seek level below is still reported.
  if (auto listener = delegate.lock()) {
    listener->didSelectSearchResult(caption);
    // The qualifier is needed because the member dismiss() hides the free function of the same
    // name.
    orvu::dismiss(shared_from_this(), kSheetDismissDelay, true);
  }
  reportLevel(TallyoCaptionSearchLevel::seek);
  return true;
}

void AutoCompleterViewController::dismiss(bool animated, std::function<void()> completion) {
  dismissSheet(*this, animated, std::move(completion));
}

void AutoCompleterViewController::viewDidDisappear(bool animated) {
  UIViewController::viewDidDisappear(animated);
  // Dismissing unlinks the presenter at once: a screen that is only covered
  // keeps it.
  if (presentingViewController()) return;
  // The callback is emptied before it runs, so neither a second disappearance nor a call back into
  // the screen can run it twice.
  if (auto dismissed = std::exchange(onDismissed, nullptr)) dismissed();
}

platform::UIModalPresentationStyle AutoCompleterViewController::modalPresentationStyle() const {
  return platform::UIModalPresentationStyle::overFullScreen;
}

platform::UIInterfaceOrientationMask AutoCompleterViewController::supportedInterfaceOrientations()
    const {
  return sheetSupportedOrientations(*this);
}

platform::UIInterfaceOrientation
AutoCompleterViewController::preferredInterfaceOrientationForPresentation() const {
  return sheetPreferredOrientation(*this);
}

void registerAutoCompleterViewControllerNib(const std::shared_ptr<platform::Bundle>& bundle) {
  platform::UINib::registerNib(
      "AutoCompleterViewController", bundle, [](platform::NSObject* owner) {
        std::vector<std::shared_ptr<platform::NSObject>> objects;
        auto* screen = dynamic_cast<AutoCompleterViewController*>(owner);
        // An owner of another class gets an empty list and no views.
        if (!screen) return objects;
        using platform::CGRect;
        auto root = std::make_shared<platform::UIView>(CGRect{{0, 0}, {390, 844}});
        root->setBackgroundColor(platform::UIColor(0, 0, 0, 0.9));
        // Frames fit a 390 by 844 root: the container ends at 47 + 56 = 103, where the table
        // starts, and the table ends at 103 + 741 = 844. The bar leaves 8 points on either side,
        // as 8 + 374 + 8 = 390.
        auto container = std::make_shared<platform::UIView>(CGRect{{0, 47}, {390, 56}});
        auto searchBar = std::make_shared<platform::UISearchBar>(CGRect{{8, 0}, {374, 56}});
        searchBar->setPlaceholder("Search");
        auto table = std::make_shared<platform::UITableView>(CGRect{{0, 103}, {390, 741}});
        table->setBackgroundColor(platform::UIColor::clear());
        container->addSubview(searchBar);
        root->addSubview(container);
        root->addSubview(table);
        // The screen's outlets are weak, so the bar, container and table must already hang in the
        // root, which the screen holds from here on. Otherwise they would die with these local
        // pointers.
        screen->setView(root);
        screen->setSearchContainerView(container);
        screen->setTextSearchBar(searchBar);
        screen->setTableView(table);
        objects.push_back(root);
        return objects;
      });
}

}  // namespace orvu
