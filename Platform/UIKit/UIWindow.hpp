#pragma once

#include <memory>

#include "Platform/UIKit/UIView.hpp"

namespace platform {

class UIViewController;
class UIWindowScene;

// A window: the root of a view tree. It shows its root view controller's
// view, is hidden until made visible, and is attached to a window scene or,
// as before scenes existed, straight to the application. At most one window
// of the application is the key window.
// Threading: main thread only.
class UIWindow : public UIView {
 public:
  explicit UIWindow(CGRect frame = {});

  // Attaching to a scene also makes the window one of the application's.
  std::shared_ptr<UIWindowScene> windowScene() const { return scene_.lock(); }
  void setWindowScene(const std::shared_ptr<UIWindowScene>& scene);

  std::shared_ptr<UIViewController> rootViewController() const { return root_; }
  // The controller's view fills the window; in a visible window the new
  // controller appears and the old one disappears.
  void setRootViewController(std::shared_ptr<UIViewController> controller);

  bool isKeyWindow() const { return key_; }
  // Makes this the application's one key window.
  void makeKey();
  void makeKeyAndVisible();

 private:
  void attachToApplication();

  std::weak_ptr<UIWindowScene> scene_;
  std::shared_ptr<UIViewController> root_;
  bool key_ = false;
  friend class UIApplication;
};

}  // namespace platform
