#include "OrvuFramework/UIPlayer/SelectableOptionsController.hpp"

#include "Platform/UIKit/UINib.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace orvu {

void SelectableOptionsController::chooseRowForTesting(std::size_t index) {
  if (index >= dataSource.size()) return;
  for (const auto& row : dataSource) {
    if (row->isSelected()) {
      row->setIsSelected(false);
      break;
    }
  }
  auto chosen = dataSource[index];
  chosen->setIsSelected(true);
  if (optionSelectionCompletion) optionSelectionCompletion(chosen);
}

void registerSelectableOptionsControllerNib(const std::shared_ptr<platform::Bundle>& bundle) {
  platform::UINib::registerNib("SelectableOptionsController", bundle,
                               [](platform::NSObject* owner) {
                                 std::vector<std::shared_ptr<platform::NSObject>> objects;
                                 auto* sheet = dynamic_cast<SelectableOptionsController*>(owner);
                                 if (!sheet) return objects;
                                 auto root = std::make_shared<platform::UIView>();
                                 sheet->setView(root);
                                 objects.push_back(root);
                                 return objects;
                               });
}

}  // namespace orvu
