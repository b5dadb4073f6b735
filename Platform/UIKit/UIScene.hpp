#pragma once

#include <memory>
#include <vector>

#include "Platform/UIKit/UIInterfaceOrientation.hpp"

namespace platform {

class UIWindow;

// The platform's raw values.
enum class UISceneActivationState {
  unattached = -1,
  foregroundActive = 0,
  foregroundInactive = 1,
  background = 2,
};

// One instance of the app's interface, connected to the application by the
// host (or a test). Its activation state is a setting.
// Threading: main thread only.
class UIScene : public std::enable_shared_from_this<UIScene> {
 public:
  virtual ~UIScene() = default;

  UISceneActivationState activationState() const { return activationState_; }
  void setActivationState(UISceneActivationState state) { activationState_ = state; }

 private:
  UISceneActivationState activationState_ = UISceneActivationState::foregroundActive;
};

// A scene that shows windows. Its interface orientation is a setting.
class UIWindowScene : public UIScene {
 public:
  UIInterfaceOrientation interfaceOrientation() const { return interfaceOrientation_; }
  void setInterfaceOrientation(UIInterfaceOrientation orientation) {
    interfaceOrientation_ = orientation;
  }
  // The windows attached to this scene, in the order they were attached.
  const std::vector<std::shared_ptr<UIWindow>>& windows() const { return windows_; }

 private:
  friend class UIWindow;
  UIInterfaceOrientation interfaceOrientation_ = UIInterfaceOrientation::portrait;
  std::vector<std::shared_ptr<UIWindow>> windows_;
};

}  // namespace platform
