#pragma once

#include <memory>
#include <vector>

#include "Platform/UIKit/UIViewController.hpp"

namespace platform {

// A controller that holds a stack of child controllers, the last on top.
class UINavigationController : public UIViewController {
 public:
  std::vector<std::shared_ptr<UIViewController>> viewControllers() const { return children(); }
  std::shared_ptr<UIViewController> topViewController() const;
  void pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
  // Takes the top controller off the stack, unless it is the only one; none
  // when nothing was popped.
  std::shared_ptr<UIViewController> popViewController(bool animated);
};

}  // namespace platform
