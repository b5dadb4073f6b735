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

  // The viewer taps the row of `entry`: optionSelectionCompletion hears it;
  // the sheet does not dismiss itself. False when no row shows the entry.
  bool chooseEntryForTesting(Meta_CollapseSettings entry) {
    for (const auto& item : dataSource) {
      if (item.option != entry) continue;
      if (optionSelectionCompletion) optionSelectionCompletion(entry);
      return true;
    }
    return false;
  }
};

}  // namespace orvu
