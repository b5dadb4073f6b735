/*
 * Finds the window that has the user's focus and the alert shown on top of it, if there is one.
 * topMostAlertController() starts from currentKeyWindow() and follows presentations upward, so
 * without a key window or root controller it finds nothing.
 */
#include "OrvuFramework/UIPlayer/Utils/UIApplicationExtension.hpp"

#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIScene.hpp"
#include "Platform/UIKit/UITabBarController.hpp"

namespace orvu {
namespace {

std::shared_ptr<platform::UIViewController> selectedChildOrSelf(
    std::shared_ptr<platform::UIViewController> controller) {
  if (auto tabs = std::dynamic_pointer_cast<platform::UITabBarController>(controller)) {
    // A tab bar controller with no selected child stands for itself.
    if (auto selected = tabs->selectedViewController()) return selected;
  }
  return controller;
}

}  // namespace

std::shared_ptr<platform::UIWindow> currentKeyWindow() {
  const auto& application = platform::UIApplication::shared();
  if (!platform::ProcessInfo::isOperatingSystemAtLeast({13, 0, 0})) {
    return application.keyWindow();
  }
  for (const auto& scene : application.connectedScenes()) {
    if (scene->activationState() != platform::UISceneActivationState::foregroundActive) continue;
    auto windowScene = std::dynamic_pointer_cast<platform::UIWindowScene>(scene);
    if (!windowScene) continue;
    for (const auto& window : windowScene->windows()) {
      if (window->isKeyWindow()) return window;
    }
    // The first foreground-active window scene decides; with no key window in it, later scenes are
    // not tried.
    return nullptr;
  }
  return nullptr;
}

std::shared_ptr<platform::UIAlertController> topMostAlertController() {
  auto window = currentKeyWindow();
  auto root = window ? window->rootViewController() : nullptr;
  if (!root) return nullptr;
  auto current = selectedChildOrSelf(root);
  // With a tab bar root whose selected child presents an alert, current goes from that child to
  // the alert, which presents nothing and ends the loop.
  while (auto presented = current->presentedViewController()) {
    current = selectedChildOrSelf(presented);
  }
  return std::dynamic_pointer_cast<platform::UIAlertController>(current);
}

}  // namespace orvu
