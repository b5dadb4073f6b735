#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Platform/UIKit/UIInterfaceOrientation.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace platform {

class UIScene;
class UIWindow;

// The host application's delegate; each method is optional: none answers
// "not implemented".
class UIApplicationDelegate {
 public:
  virtual ~UIApplicationDelegate() = default;
  virtual std::optional<UIInterfaceOrientationMask> supportedInterfaceOrientationsFor(
      const std::shared_ptr<UIWindow>& window) {
    (void)window;
    return std::nullopt;
  }
};

// The running application: its scenes and windows, and the settings of the
// host that the library reads (orientations, layout direction). Posting the
// life-cycle notifications below is the host's (or a test's).
// Threading: main thread only, except the notification names.
class UIApplication {
 public:
  static constexpr const char* didEnterBackgroundNotification =
      "UIApplicationDidEnterBackgroundNotification";
  static constexpr const char* willEnterForegroundNotification =
      "UIApplicationWillEnterForegroundNotification";
  static constexpr const char* didBecomeActiveNotification =
      "UIApplicationDidBecomeActiveNotification";
  static constexpr const char* willResignActiveNotification =
      "UIApplicationWillResignActiveNotification";
  static constexpr const char* willTerminateNotification = "UIApplicationWillTerminateNotification";

  // Created on first use (per launch), never destroyed.
  static UIApplication& shared();

  std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UIApplicationDelegate>& delegate) { delegate_ = delegate; }

  const std::vector<std::shared_ptr<UIScene>>& connectedScenes() const { return scenes_; }
  void connectScene(const std::shared_ptr<UIScene>& scene);
  void disconnectScene(const std::shared_ptr<UIScene>& scene);

  // Every window attached to a scene or made key, in that order.
  const std::vector<std::shared_ptr<UIWindow>>& windows() const { return windows_; }
  // The window whose key flag is set, as the application answered before
  // scenes existed.
  std::shared_ptr<UIWindow> keyWindow() const;

  // None: the application does not answer it (a setting; portrait at start).
  std::optional<UIInterfaceOrientation> statusBarOrientation() const { return statusBar_; }
  void setStatusBarOrientation(std::optional<UIInterfaceOrientation> orientation) {
    statusBar_ = orientation;
  }

  // The orientations the host declares for its windows (a setting).
  UIInterfaceOrientationMask supportedInterfaceOrientations(
      const std::shared_ptr<UIWindow>& window) const;
  void setSupportedInterfaceOrientations(UIInterfaceOrientationMask mask) { supported_ = mask; }

  UIUserInterfaceLayoutDirection userInterfaceLayoutDirection() const { return direction_; }
  void setUserInterfaceLayoutDirection(UIUserInterfaceLayoutDirection direction) {
    direction_ = direction;
  }

 private:
  friend class UIWindow;
  void addWindow(const std::shared_ptr<UIWindow>& window);

  std::weak_ptr<UIApplicationDelegate> delegate_;
  std::vector<std::shared_ptr<UIScene>> scenes_;
  std::vector<std::shared_ptr<UIWindow>> windows_;
  std::optional<UIInterfaceOrientation> statusBar_ = UIInterfaceOrientation::portrait;
  UIInterfaceOrientationMask supported_ = UIInterfaceOrientationMaskAllButUpsideDown;
  UIUserInterfaceLayoutDirection direction_ = UIUserInterfaceLayoutDirection::leftToRight;
};

}  // namespace platform
