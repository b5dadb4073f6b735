/*
 * Keeps a window's scene, its place among the application's windows and its root controller in
 * step. Appearance calls go to a root controller only while the window is visible, so one set on a
 * hidden window gets its first pair from makeKeyAndVisible(). Attaching uses shared_from_this(),
 * so a shared_ptr must already own the window.
 */
#include "Platform/UIKit/UIWindow.hpp"

#include <algorithm>

#include "Platform/UIKit/MainThreadChecker.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIScene.hpp"
#include "Platform/UIKit/UIViewController.hpp"

namespace platform {

UIWindow::UIWindow(CGRect frame) : UIView(frame) {
  setHidden(true);
}

void UIWindow::attachToApplication() {
  UIApplication::shared().addWindow(std::static_pointer_cast<UIWindow>(shared_from_this()));
}

void UIWindow::setWindowScene(const std::shared_ptr<UIWindowScene>& scene) {
  MainThreadChecker::check("UIWindow.windowScene");
  auto self = std::static_pointer_cast<UIWindow>(shared_from_this());
  // Leaving the old scene comes first, so setting the same scene again moves the window to the end
  // of its list instead of listing it twice.
  if (auto old = scene_.lock()) std::erase(old->windows_, self);
  scene_ = scene;
  if (!scene) return;
  scene->windows_.push_back(self);
  attachToApplication();
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
  MainThreadChecker::check("UIWindow.rootViewController");
  if (controller == root_) return;
  const bool visible = !isHidden();
  auto old = std::move(root_);
  root_ = std::move(controller);
  if (old) {
    if (visible) old->beginAppearanceTransition(false, false);
    if (auto view = old->viewIfLoaded()) view->removeFromSuperview();
    if (visible) old->endAppearanceTransition();
  }
  if (!root_) return;
  auto view = root_->view();
  view->setFrame(bounds());
  if (visible) root_->beginAppearanceTransition(true, false);
  addSubview(view);
  if (visible) root_->endAppearanceTransition();
}

void UIWindow::makeKey() {
  MainThreadChecker::check("UIWindow.makeKey");
  attachToApplication();
  // The loop can reach this window too, so its own flag is set afterwards.
  for (const auto& window : UIApplication::shared().windows()) window->key_ = false;
  key_ = true;
}

void UIWindow::makeKeyAndVisible() {
  makeKey();
  if (!isHidden()) return;
  setHidden(false);
  if (root_) {
    root_->beginAppearanceTransition(true, false);
    root_->endAppearanceTransition();
  }
}

}  // namespace platform
