#pragma once

#include <functional>

#include "Platform/UIKit/UIViewController.hpp"

namespace orvu {

// What the sheets over the player screen (options, settings, caption search)
// answer alike: they keep the orientation of whoever presents them, else of
// the shared player screen, and once gone they turn a presenting player
// screen back to an orientation it supports.
// Threading: main queue only.
platform::UIInterfaceOrientationMask sheetSupportedOrientations(
    const platform::UIViewController& sheet);
platform::UIInterfaceOrientation sheetPreferredOrientation(const platform::UIViewController& sheet);

// Dismisses `sheet` the platform's way, runs `completion`, then rotates the
// player screen that presented it.
void dismissSheet(platform::UIViewController& sheet, bool animated,
                  std::function<void()> completion);

// The platform's drop-shadow view behind a presented sheet gets a clear
// background, so the sheet's own backdrop is all that shows.
void clearSheetDropShadow(const platform::UIViewController& sheet);

}  // namespace orvu
