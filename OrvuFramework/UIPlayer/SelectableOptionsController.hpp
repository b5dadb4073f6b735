#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/UIPlayer/SelectableOptionObject.hpp"
#include "Platform/UIKit/UIViewController.hpp"

namespace platform {
class Bundle;
}

namespace orvu {

// The option sheet: lists its caller's rows (never copied) and hands the
// chosen one to optionSelectionCompletion. Made from its nib with
// instantiateFromNib(); the caller dismisses it after a choice.
// Threading: main queue only.
class SelectableOptionsController : public platform::UIViewController {
 public:
  SelectableOptionsController(std::optional<std::string> nibName = std::nullopt,
                              std::shared_ptr<platform::Bundle> bundle = nullptr)
      : UIViewController(std::move(nibName), std::move(bundle)) {}

  std::vector<std::shared_ptr<SelectableOptionObject>> dataSource;
  std::function<void(const std::shared_ptr<SelectableOptionObject>&)> optionSelectionCompletion;

  // Test hook: the viewer taps row `index`. The row marked before loses its
  // mark, the tapped row becomes the one marked and goes to the completion.
  void chooseRowForTesting(std::size_t index);
};

// Registers the nib "SelectableOptionsController" in `bundle`: a plain root
// view for the sheet.
void registerSelectableOptionsControllerNib(const std::shared_ptr<platform::Bundle>& bundle);

}  // namespace orvu
