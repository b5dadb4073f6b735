/*
 * Answers orientation questions for a sheet by asking its presenter, and falls back to the shared
 * player screen when nobody presents it. Dismissal notes the presenter before the sheet goes and,
 * if that is an OrvuPlayerViewController, rotates it after the caller's completion has run.
 * Clearing the shadow walks up from the sheet's root view and stops at the first ancestor whose
 * class name matches.
 */
#include "OrvuFramework/UIPlayer/SheetPresentation.hpp"

#include <memory>
#include <string>
#include <typeinfo>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/UIPlayer/OrvuPlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/Utils/UIViewControllerExtension.hpp"
#include "Platform/Foundation/ClassName.hpp"
#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIView.hpp"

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
  // Read up front: once dismissed, the sheet no longer has a presenter.
  auto player =
      std::dynamic_pointer_cast<OrvuPlayerViewController>(sheet.presentingViewController());
  // The qualified name skips virtual dispatch, so a sheet whose own dismiss() override calls this
  // function does not recurse.
  sheet.platform::UIViewController::dismiss(animated, [completion = std::move(completion), player] {
    if (completion) completion();
    if (player) rotateToSupportedOrientation(*player);
  });
}

void clearSheetDropShadow(const platform::UIViewController& sheet) {
  // viewIfLoaded avoids loading a view just to look behind it.
  auto root = sheet.viewIfLoaded();
  for (auto ancestor = root ? root->superview() : nullptr; ancestor;
       ancestor = ancestor->superview()) {
    if (platform::NSStringFromClass(typeid(*ancestor)).find("UIDropShadowView") !=
        std::string::npos) {
      ancestor->setBackgroundColor(platform::UIColor::clear());
      return;
    }
  }
}

}  // namespace orvu
