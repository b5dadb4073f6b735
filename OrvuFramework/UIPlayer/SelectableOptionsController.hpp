#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "OrvuFramework/UIPlayer/SelectableOptionObject.hpp"
#include "Platform/UIKit/UIViewController.hpp"

namespace orvu {

// The option sheet: lists its caller's rows (never copied) and hands the
// chosen one to optionSelectionCompletion.
// Threading: main queue only.
class SelectableOptionsController : public platform::UIViewController {
 public:
  std::vector<std::shared_ptr<SelectableOptionObject>> dataSource;
  std::function<void(const std::shared_ptr<SelectableOptionObject>&)> optionSelectionCompletion;
};

}  // namespace orvu
