#pragma once

#include <string>

namespace platform {

class UISearchBar;

// What a search bar tells of the viewer's typing; each method is optional: the default
// answers false ("not implemented"), an override answers true.
class UISearchBarDelegate {
 public:
  virtual ~UISearchBarDelegate() = default;
  virtual bool textDidChange(UISearchBar& searchBar, const std::string& searchText) {
    (void)searchBar;
    (void)searchText;
    return false;
  }
  virtual bool searchButtonClicked(UISearchBar& searchBar) {
    (void)searchBar;
    return false;
  }
  virtual bool cancelButtonClicked(UISearchBar& searchBar) {
    (void)searchBar;
    return false;
  }
};

}  // namespace platform
