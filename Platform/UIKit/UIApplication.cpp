/*
 * Keeps the application's scenes and windows in the order they were first added, without
 * duplicates, next to the host's settings. The key window is not stored: keyWindow() looks it up
 * from the windows' own flags on each call.
 */
#include "Platform/UIKit/UIApplication.hpp"

#include <algorithm>

#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/UIKit/UIScene.hpp"
#include "Platform/UIKit/UIWindow.hpp"

namespace platform {

UIApplication& UIApplication::shared() {
  static auto* application = new PerLaunch<UIApplication>;
  return application->get();
}

void UIApplication::connectScene(const std::shared_ptr<UIScene>& scene) {
  // Null never enters the list, and connecting a scene again leaves it at its first position.
  if (!scene || std::find(scenes_.begin(), scenes_.end(), scene) != scenes_.end()) return;
  scenes_.push_back(scene);
}

void UIApplication::disconnectScene(const std::shared_ptr<UIScene>& scene) {
  std::erase(scenes_, scene);
}

void UIApplication::addWindow(const std::shared_ptr<UIWindow>& window) {
  if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) {
    windows_.push_back(window);
  }
}

std::shared_ptr<UIWindow> UIApplication::keyWindow() const {
  // Should several windows report themselves key, the one added earliest wins.
  auto key = std::find_if(windows_.begin(), windows_.end(),
                          [](const auto& window) { return window->isKeyWindow(); });
  return key == windows_.end() ? nullptr : *key;
}

UIInterfaceOrientationMask UIApplication::supportedInterfaceOrientations(
    const std::shared_ptr<UIWindow>&) const {
  return supported_;
}

}  // namespace platform
