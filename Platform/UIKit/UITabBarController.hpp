#pragma once

#include <memory>
#include <vector>

#include "Platform/UIKit/UIViewController.hpp"

namespace platform {

// A controller that shows one of its children at a time.
class UITabBarController : public UIViewController {
 public:
  std::vector<std::shared_ptr<UIViewController>> viewControllers() const { return children(); }
  // Makes them the children; the first is selected.
  void setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers);
  std::shared_ptr<UIViewController> selectedViewController() const { return selected_.lock(); }
  // A controller that is not a child is ignored.
  void setSelectedViewController(const std::shared_ptr<UIViewController>& controller);

 private:
  std::weak_ptr<UIViewController> selected_;
};

}  // namespace platform
