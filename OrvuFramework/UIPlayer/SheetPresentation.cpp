#include "OrvuFramework/UIPlayer/SheetPresentation.hpp"

#include <memory>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/UIPlayer/OrvuPlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/Utils/UIViewControllerExtension.hpp"

namespace orvu {

platform::UIInterfaceOrientationMask sheetSupportedOrientations(
    const platform::UIViewController& sheet) {
  if (auto presenter = sheet.presentingViewController()) {
    return presenter->supportedInterfaceOrientations();
  }
  return sharedPlayerViewController()->supportedInterfaceOrientations();
}

platform::UIInterfaceOrientation sheetPreferredOrientation(
    const platform::UIViewController& sheet) {
  if (auto presenter = sheet.presentingViewController()) {
    return presenter->preferredInterfaceOrientationForPresentation();
  }
  return sharedPlayerViewController()->preferredInterfaceOrientationForPresentation();
}

void dismissSheet(platform::UIViewController& sheet, bool animated,
                  std::function<void()> completion) {
  auto player =
      std::dynamic_pointer_cast<OrvuPlayerViewController>(sheet.presentingViewController());
  sheet.platform::UIViewController::dismiss(animated, [completion = std::move(completion), player] {
    if (completion) completion();
    if (player) rotateToSupportedOrientation(*player);
  });
}

}  // namespace orvu
