#pragma once

#include <functional>
#include <vector>

#include "OrvuFramework/UIPlayer/CollapseInSettingsItem.hpp"
#include "Platform/UIKit/UIViewController.hpp"

namespace orvu {

// The settings sheet: the entries collapsed into it, each with its current
// value; the chosen entry goes to optionSelectionCompletion.
// Threading: main queue only.
class CollapseInSettingsController : public platform::UIViewController {
 public:
  std::vector<CollapseInSettingsItem> dataSource;
  std::function<std::vector<CollapseInSettingsItem>()> dataSourceProvider;
  std::function<void(Meta_CollapseSettings)> optionSelectionCompletion;
  // dataSource anew from the provider.
  void reloadDataSource() {
    if (dataSourceProvider) dataSource = dataSourceProvider();
  }
};

}  // namespace orvu
