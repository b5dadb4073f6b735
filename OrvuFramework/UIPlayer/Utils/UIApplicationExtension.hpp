#pragma once

#include <memory>

#include "Platform/UIKit/UIAlertController.hpp"
#include "Platform/UIKit/UIWindow.hpp"

namespace orvu {

// The key window: from system version 13 on, the key window of the first
// foreground-active window scene; before, the application's key window.
std::shared_ptr<platform::UIWindow> currentKeyWindow();

// The alert on top of the key window's presentations: from the root
// controller (a tab bar controller's selected child counts for itself, at
// the root and along the chain) down the presented controllers to the last;
// none when that last one is not an alert.
std::shared_ptr<platform::UIAlertController> topMostAlertController();

}  // namespace orvu
