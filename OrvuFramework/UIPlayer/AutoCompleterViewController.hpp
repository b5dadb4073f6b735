#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "OrvuFramework/UIPlayer/AutoCompleterViewControllerDelegate.hpp"
#include "OrvuFramework/UIPlayer/CaptionSearch.hpp"
#include "Platform/UIKit/UISearchBarDelegate.hpp"
#include "Platform/UIKit/UITableViewDataSource.hpp"
#include "Platform/UIKit/UITableViewDelegate.hpp"
#include "Platform/UIKit/UIViewController.hpp"

namespace platform {
class Bundle;
class UISearchBar;
class UITableView;
class UIView;
}  // namespace platform

namespace orvu {

class Debouncer;

// The caption search: a search field over the list of cues whose text holds
// what the viewer typed, filtered half a second after the last keystroke. A
// pick tells the delegate and closes the screen 0.2 s later; without a
// delegate the screen stays. onDismissed runs once, when the screen is gone.
// Made from its nib with instantiateFromNib(), held by a shared_ptr; the
// creator sets dataSource, delegate and onDismissed, then presents it.
// Threading: main queue only.
class AutoCompleterViewController : public platform::UIViewController,
                                    public platform::UISearchBarDelegate,
                                    public platform::UITableViewDataSource,
                                    public platform::UITableViewDelegate {
 public:
  static constexpr double kDebounceInterval = 0.5;

  AutoCompleterViewController(std::optional<std::string> nibName = std::nullopt,
                              std::shared_ptr<platform::Bundle> bundle = nullptr);

  // Outlets, connected by the nib.
  std::shared_ptr<platform::UISearchBar> textSearchBar() const { return textSearchBar_.lock(); }
  void setTextSearchBar(const std::shared_ptr<platform::UISearchBar>& searchBar);
  std::shared_ptr<platform::UIView> searchContainerView() const {
    return searchContainerView_.lock();
  }
  void setSearchContainerView(const std::shared_ptr<platform::UIView>& view);
  std::shared_ptr<platform::UITableView> tableView() const { return tableView_.lock(); }
  void setTableView(const std::shared_ptr<platform::UITableView>& table);

  std::weak_ptr<AutoCompleterViewControllerDelegate> delegate;
  CaptionSearchEntries dataSource;
  std::function<void()> onDismissed;
  // The rows shown.
  const CaptionSearchEntries& searchResults() const { return searchResults_; }
  // Made on first use.
  const std::shared_ptr<Debouncer>& debouncer();

  void viewDidLoad() override;
  void viewDidDisappear(bool animated) override;
  // Runs `completion` once the screen is gone, then turns a presenting
  // player screen back to an orientation it supports.
  void dismiss(bool animated, std::function<void()> completion = nullptr) override;
  platform::UIModalPresentationStyle modalPresentationStyle() const override;
  // The presenter's, else the shared player screen's.
  platform::UIInterfaceOrientationMask supportedInterfaceOrientations() const override;
  platform::UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
  bool shouldAutorotate() const override { return false; }

  bool textDidChange(platform::UISearchBar& searchBar, const std::string& searchText) override;
  bool searchButtonClicked(platform::UISearchBar& searchBar) override;
  bool cancelButtonClicked(platform::UISearchBar& searchBar) override;

  int numberOfRowsInSection(platform::UITableView& tableView, int section) override;
  std::shared_ptr<platform::UITableViewCell> cellForRowAt(platform::UITableView& tableView,
                                                          platform::IndexPath indexPath) override;
  bool didSelectRowAt(platform::UITableView& tableView, platform::IndexPath indexPath) override;
  bool willDisplay(platform::UITableView& tableView,
                   const std::shared_ptr<platform::UITableViewCell>& cell,
                   platform::IndexPath indexPath) override;

 private:
  void filter(const std::string& query);
  void styleSearchBar(platform::UISearchBar& searchBar);

  std::weak_ptr<platform::UISearchBar> textSearchBar_;
  std::weak_ptr<platform::UIView> searchContainerView_;
  std::weak_ptr<platform::UITableView> tableView_;
  CaptionSearchEntries searchResults_;
  std::shared_ptr<Debouncer> debouncer_;
};

// Registers the nib "AutoCompleterViewController" in `bundle`: the root
// view, the search bar in its container at the top and the results table
// below, all connected.
void registerAutoCompleterViewControllerNib(const std::shared_ptr<platform::Bundle>& bundle);

}  // namespace orvu
